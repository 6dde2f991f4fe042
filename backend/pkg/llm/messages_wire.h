#pragma once
// The Messages format that the Claude and MiniMax clients share: the
// endpoint, the system prompt, the reply's content blocks and its streamed
// text deltas. Pulls in
// nlohmann/json through vendor_wire.h: include only from those clients.

#include <optional>
#include <string>
#include <string_view>

#include "pkg/llm/chat.h"
#include "pkg/llm/provider.h"
#include "pkg/llm/vendor_wire.h"
#include "pkg/platform/error.h"

namespace orbilune::llm::wire {

// baseURL when it already ends with "/v1/messages", else with it appended.
std::string messagesEndpoint(const std::string& baseURL);

// The last system message's content; nullopt when that is empty or there is none.
std::optional<std::string> lastSystemPrompt(const ChatRequest& req);

// Which deltas of a streamed reply carry its text: any delta with a text
// (thinking deltas carry none), or "text_delta" ones only.
enum class TextDeltas { Any, TextDeltaOnly };
// Streams a Messages reply (streamEvents): the non-empty text of each
// "content_block_delta" event that `which` counts goes to callback.
platform::Result<void> streamDeltaTexts(const platform::Context& ctx, const platform::httpclient::Client& client,
                                        const Post& post, DataPrefix prefix, TextDeltas which,
                                        const StreamCallback& callback);

// A Messages reply: text blocks joined without separator, tool calls of
// "tool_use" blocks with a name, stop reason in both fields; thinking and
// other blocks are skipped. A body that is not one fails with "failed to
// decode response: %w".
platform::Result<ChatResponse> readMessagesReply(std::string_view body, std::string_view typeName);

}  // namespace orbilune::llm::wire
