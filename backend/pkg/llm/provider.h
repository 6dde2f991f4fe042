#pragma once
// One way for the whole server to ask a language model for a completion;
// each vendor client implements it.

#include <functional>
#include <string>
#include <string_view>

#include "pkg/llm/chat.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::llm {

// Receives one non-empty text delta, on the thread that called ChatStream.
using StreamCallback = std::function<void(std::string_view delta)>;

// Clients are immutable once built: any number of calls may run at once.
class LLMProvider {
 public:
  virtual ~LLMProvider() = default;

  virtual platform::Result<ChatResponse> Chat(const platform::Context& ctx, const ChatRequest& req) const = 0;
  // Returns when the stream has ended (no error) or failed.
  virtual platform::Result<void> ChatStream(const platform::Context& ctx, const ChatRequest& req,
                                            const StreamCallback& callback) const = 0;
  // "openai", "claude" or "minimax": the client, not the configured provider name.
  virtual std::string Name() const = 0;
};

}  // namespace orbilune::llm
