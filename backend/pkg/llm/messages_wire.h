#pragma once
// The Messages format that the Claude and MiniMax clients share: the
// endpoint, the system prompt and the reply's content blocks. Pulls in
// nlohmann/json through vendor_wire.h: include only from those clients.

#include <optional>
#include <string>
#include <string_view>

#include "pkg/llm/chat.h"
#include "pkg/llm/vendor_wire.h"
#include "pkg/platform/error.h"

namespace orbilune::llm::wire {

// baseURL when it already ends with "/v1/messages", else with it appended.
std::string messagesEndpoint(const std::string& baseURL);

// The last system message's content; nullopt when that is empty or there is none.
std::optional<std::string> lastSystemPrompt(const ChatRequest& req);

// A Messages reply: text blocks joined without separator, tool calls of
// "tool_use" blocks with a name, stop reason in both fields; thinking and
// other blocks are skipped.
platform::Result<ChatResponse> readMessagesReply(std::string_view body, std::string_view typeName);

}  // namespace orbilune::llm::wire
