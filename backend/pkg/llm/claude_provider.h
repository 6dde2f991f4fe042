#pragma once
// The client of Anthropic's Messages API; the product's own model gateway
// speaks the same protocol.

#include <memory>
#include <string>

#include "pkg/llm/provider.h"

namespace orbilune::llm {

class ClaudeProvider final : public LLMProvider {
 public:
  ClaudeProvider(std::string baseURL, std::string apiKey);

  platform::Result<ChatResponse> Chat(const platform::Context& ctx, const ChatRequest& req) const override;
  platform::Result<void> ChatStream(const platform::Context& ctx, const ChatRequest& req,
                                    const StreamCallback& callback) const override;
  std::string Name() const override { return "claude"; }

  const std::string& BaseURL() const { return baseURL_; }
  const std::string& APIKey() const { return apiKey_; }

 private:
  const std::string baseURL_;
  const std::string apiKey_;
};

std::shared_ptr<ClaudeProvider> NewClaudeProvider(std::string baseURL, std::string apiKey);

}  // namespace orbilune::llm
