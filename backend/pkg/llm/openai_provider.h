#pragma once
// The client of the chat-completions protocol that OpenAI defines and many
// vendors copy (DeepSeek, Moonshot, DashScope, Ollama, ...).

#include <memory>
#include <string>

#include "pkg/llm/provider.h"

namespace orbilune::llm {

class OpenAIProvider final : public LLMProvider {
 public:
  // useBaseURLAsEndpoint: baseURL is the whole endpoint, nothing is appended.
  OpenAIProvider(std::string baseURL, std::string apiKey, bool useBaseURLAsEndpoint);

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
};

// Posts to baseURL + "/v1/chat/completions".
std::shared_ptr<OpenAIProvider> NewOpenAIProvider(std::string baseURL, std::string apiKey);
// Posts to baseURL exactly.
std::shared_ptr<OpenAIProvider> NewOpenAIEndpointProvider(std::string endpoint, std::string apiKey);

}  // namespace orbilune::llm
