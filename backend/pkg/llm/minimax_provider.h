#pragma once
// The client of MiniMax's Anthropic-style messages endpoint. Unlike the
// other clients it bounds each exchange itself, retries network failures
// of Chat, prints progress lines and cleans leaked reasoning from replies.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pkg/llm/provider.h"
#include "pkg/platform/httpclient/client.h"

namespace orbilune::llm {

// One exchange, connecting to the end of the body (a stream's too).
inline constexpr std::chrono::seconds kMiniMaxTimeout{180};
inline constexpr int kMiniMaxAttempts = 3;

// Where the client's console lines go and how it pauses between attempts;
// tests put their own in.
struct MiniMaxRuntime {
  // Writes one line (with its "\n"); default: standard output.
  std::function<void(std::string_view)> print;
  // Waits for the pause or the end of ctx; true when ctx ended first.
  std::function<bool(const platform::Context& ctx, std::chrono::nanoseconds pause)> wait;

  static MiniMaxRuntime process();
};

class MiniMaxProvider final : public LLMProvider {
 public:
  // Without outbound the calls share the MiniMax client of the process;
  // with it they go out under that policy on a client of their own.
  MiniMaxProvider(std::string baseURL, std::string apiKey, MiniMaxRuntime runtime = MiniMaxRuntime::process(),
                  std::optional<platform::httpclient::OutboundPolicy> outbound = std::nullopt);

  // Up to three attempts; only errors that look like the network's are retried.
  platform::Result<ChatResponse> Chat(const platform::Context& ctx, const ChatRequest& req) const override;
  // One attempt, no console lines and no cleaning.
  platform::Result<void> ChatStream(const platform::Context& ctx, const ChatRequest& req,
                                    const StreamCallback& callback) const override;
  std::string Name() const override { return "minimax"; }

  const std::string& BaseURL() const { return baseURL_; }
  const std::string& APIKey() const { return apiKey_; }

 private:
  platform::Result<ChatResponse> chatOnce(const platform::Context& ctx, const ChatRequest& req) const;

  const std::string baseURL_;
  const std::string apiKey_;
  const MiniMaxRuntime runtime_;
  const std::shared_ptr<const platform::httpclient::Client> http_;
};

std::shared_ptr<MiniMaxProvider> NewMiniMaxProvider(std::string baseURL, std::string apiKey,
                                                    std::optional<platform::httpclient::OutboundPolicy> outbound = std::nullopt);

}  // namespace orbilune::llm
