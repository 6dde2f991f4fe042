#pragma once
// The client of Anthropic's Messages API; the product's own model gateway
// speaks the same protocol.

#include <memory>
#include <optional>
#include <string>

#include "pkg/llm/provider.h"
#include "pkg/platform/httpclient/client.h"

namespace orbilune::llm {

class ClaudeProvider final : public LLMProvider {
 public:
  // Without outbound the calls share the process's client; with it they
  // go out under that policy on a client of their own.
  ClaudeProvider(std::string baseURL, std::string apiKey,
                 std::optional<platform::httpclient::OutboundPolicy> outbound = std::nullopt);

  platform::Result<ChatResponse> Chat(const platform::Context& ctx, const ChatRequest& req) const override;
  platform::Result<void> ChatStream(const platform::Context& ctx, const ChatRequest& req,
                                    const StreamCallback& callback) const override;
  std::string Name() const override { return "claude"; }

  const std::string& BaseURL() const { return baseURL_; }
  const std::string& APIKey() const { return apiKey_; }

 private:
  const std::string baseURL_;
  const std::string apiKey_;
  const std::shared_ptr<const platform::httpclient::Client> http_;
};

std::shared_ptr<ClaudeProvider> NewClaudeProvider(std::string baseURL, std::string apiKey,
                                                  std::optional<platform::httpclient::OutboundPolicy> outbound = std::nullopt);

}  // namespace orbilune::llm
