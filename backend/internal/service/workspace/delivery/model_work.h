#pragma once
// What the model-backed workbench services (content drafts, comment and
// lead replies, playbook runs, service orders) are built from, and the
// parts of a model call they share: its refusal when no model is there and
// the usage event of its success.

#include <memory>
#include <string>
#include <string_view>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {
class RecordStores;
}
namespace orbilune::service::workspace::model {
class UsageRecorder;
class WorkspaceLLM;
}  // namespace orbilune::service::workspace::model

namespace orbilune::service::workspace::delivery {

// The 503 text of a draft, a comment reply and a playbook run when neither
// the workspace nor the server has a model.
inline constexpr std::string_view kAIModelNotConfigured =
    "AI model is not configured. Please configure an available model provider or API key in settings.";

struct ModelWork {
  // The workspace record families' stores, the one road to a model, and
  // where usage is counted.
  std::shared_ptr<const repository::RecordStores> records;
  std::shared_ptr<const workspace::model::WorkspaceLLM> llm;
  std::shared_ptr<const workspace::model::UsageRecorder> usage;

  // One usage event of that type for the record of that id; it never fails
  // the work, which is done by then.
  void count(const platform::Context& ctx, const std::string& workspaceID, std::string_view type,
             const std::string& referenceID, const std::string& metadata) const;
  // count() of one "ai_execution".
  void recordAIExecution(const platform::Context& ctx, const std::string& workspaceID, const std::string& referenceID,
                         const std::string& metadata) const;
};

// A failed model call as a drafting route answers it: no model anywhere is
// 503 kAIModelNotConfigured, any other failure the call's own error.
platform::Error draftFailure(const platform::Error& err);

}  // namespace orbilune::service::workspace::delivery
