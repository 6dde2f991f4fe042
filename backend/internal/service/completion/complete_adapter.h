#pragma once
// Gives a chat provider the completion view: one user message in, the
// reply text out.

#include <cstdint>
#include <memory>
#include <string>

#include "internal/service/completion/llm_provider.h"
#include "pkg/llm/provider.h"

namespace orbilune::service::completion {

// Vendors refuse a request without a model, and Claude one without a token
// limit, so the adapter names the configured default model and this limit.
inline constexpr std::int64_t kCompletionMaxTokens = 4096;

class llmCompleteAdapter final : public LLMProvider {
 public:
  // defaultModel: llm.default_model as the provider was built with it; an
  // empty one is sent empty.
  llmCompleteAdapter(std::shared_ptr<llm::LLMProvider> prov, std::string defaultModel);

  platform::Result<std::string> Complete(const platform::Context& ctx, const std::string& prompt) const override;

 private:
  const std::shared_ptr<llm::LLMProvider> prov_;
  const std::string defaultModel_;
};

}  // namespace orbilune::service::completion
