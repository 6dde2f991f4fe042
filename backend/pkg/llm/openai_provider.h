#pragma once
// The client of the chat-completions protocol that OpenAI defines and many
// vendors copy (DeepSeek, Moonshot, DashScope, Ollama, ...).

#include <memory>
#include <optional>
#include <string>

#include "pkg/llm/provider.h"
#include "pkg/platform/httpclient/client.h"

namespace orbilune::llm {

class OpenAIProvider final : public LLMProvider {
 public:
  // useBaseURLAsEndpoint: baseURL is the whole endpoint, nothing is appended.
  // Without outbound the calls share the process's client; with it they
  // go out under that policy on a client of their own.
  OpenAIProvider(std::string baseURL, std::string apiKey, bool useBaseURLAsEndpoint,
                 std::optional<platform::httpclient::OutboundPolicy> outbound = std::nullopt);

  platform::Result<ChatResponse> Chat(const platform::Context& ctx, const ChatRequest& req) const override;
  platform::Result<void> ChatStream(const platform::Context& ctx, const ChatRequest& req,
                                    const StreamCallback& callback) const override;
  std::string Name() const override { return "openai"; }

  const std::string& BaseURL() const { return baseURL_; }
  const std::string& APIKey() const { return apiKey_; }
  bool UseBaseURLAsEndpoint() const { return useBaseURLAsEndpoint_; }
  // Where requests go: the base URL, or it followed by "/v1/chat/completions".
  std::string endpoint() const;

 private:
  const std::string baseURL_;
  const std::string apiKey_;
  const bool useBaseURLAsEndpoint_;
  const std::shared_ptr<const platform::httpclient::Client> http_;
};

// Posts to baseURL + "/v1/chat/completions".
std::shared_ptr<OpenAIProvider> NewOpenAIProvider(std::string baseURL, std::string apiKey,
                                                  std::optional<platform::httpclient::OutboundPolicy> outbound = std::nullopt);
// Posts to baseURL exactly.
std::shared_ptr<OpenAIProvider> NewOpenAIEndpointProvider(
    std::string endpoint, std::string apiKey, std::optional<platform::httpclient::OutboundPolicy> outbound = std::nullopt);

}  // namespace orbilune::llm
