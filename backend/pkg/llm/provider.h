#pragma once
// One way for the whole server to ask a language model for a completion;
// each vendor client implements it.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "pkg/llm/chat.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::llm {

// A model reply longer than this (a streamed one counted as it arrives)
// fails the call with kModelReplyTooLarge: one reply must not take the
// server's memory.
inline constexpr std::size_t kMaxModelReplyBytes = std::size_t{16} << 20;
inline constexpr std::string_view kModelReplyTooLarge = "model reply exceeds 16777216 bytes";
// What of a vendor's refusal an error text quotes, cut at a character
// boundary: the body is the vendor's (or whoever a binding points at).
inline constexpr std::size_t kMaxQuotedReplyBytes = 256;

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
