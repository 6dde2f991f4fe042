/*
 * Records usage for model-backed work through the shared recorder and picks the error a caller
 * returns when a model call fails.
 */
#include "internal/service/workspace/delivery/model_work.h"

#include "internal/errors/refusal.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"

namespace orbilune::service::workspace::delivery {

void ModelWork::count(const platform::Context& ctx, const std::string& workspaceID, std::string_view type,
                      const std::string& referenceID, const std::string& metadata) const {
  // The view is copied into an owned string, so type only has to outlive this call.
  usage->recordUsage(ctx, workspaceID, std::string(type), 1, referenceID, metadata);
}

void ModelWork::recordAIExecution(const platform::Context& ctx, const std::string& workspaceID,
                                  const std::string& referenceID, const std::string& metadata) const {
  count(ctx, workspaceID, workspace::model::kUsageAIExecution, referenceID, metadata);
}

platform::Error draftFailure(const platform::Error& err) {
  // Only the not-configured error is swapped; a failure of another kind goes back unchanged, with
  // its own status and text.
  if (workspace::model::isLLMNotConfigured(err)) return errors::unavailable(std::string(kAIModelNotConfigured));
  return err;
}

}  // namespace orbilune::service::workspace::delivery
