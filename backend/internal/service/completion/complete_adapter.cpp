/*
 * Wraps the prompt as a single user message, sends it through the chat provider with the fixed
 * model and token limit, and hands back only the reply's text.
 */
#include "internal/service/completion/complete_adapter.h"

namespace orbilune::service::completion {

llmCompleteAdapter::llmCompleteAdapter(std::shared_ptr<llm::LLMProvider> prov, std::string defaultModel)
    : prov_(std::move(prov)), defaultModel_(std::move(defaultModel)) {}

platform::Result<std::string> llmCompleteAdapter::Complete(const platform::Context& ctx,
                                                           const std::string& prompt) const {
  llm::ChatRequest req;
  req.Model = defaultModel_;
  req.Messages = {{"user", prompt}};
  req.MaxTokens = kCompletionMaxTokens;
  auto reply = prov_->Chat(ctx, req);
  // The error is passed on as it came, so callers see the provider's own message.
  if (!reply) return platform::fail(reply.error());
  return std::move(reply->Content);
}

}  // namespace orbilune::service::completion
