#pragma once
// The vendor-neutral chat records: what a caller asks of a language model
// and what comes back. No vendor's wire format shows through here.

#include <cstdint>
#include <string>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::llm {

struct Message {
  std::string Role;  // "system", "user" or "assistant"
  std::string Content;

  bool operator==(const Message&) const = default;
};

struct ToolDefinition {
  std::string Name;
  std::string Description;
  platform::Value InputSchema;  // any JSON value, normally a JSON Schema object
};

struct ToolCall {
  std::string ID;
  std::string Name;
  platform::Value Input;  // always a map; empty when the vendor sent something else
  std::string InputStr;   // the vendor's input as compact JSON text; never written as JSON
};

struct TokenUsage {
  std::int64_t InputTokens = 0;
  std::int64_t OutputTokens = 0;

  bool operator==(const TokenUsage&) const = default;
};

struct ChatRequest {
  std::string Model;  // sent as given, also when empty
  std::vector<Message> Messages;
  double Temperature = 0;
  std::int64_t MaxTokens = 0;
  std::vector<ToolDefinition> Tools;
  // Raw JSON text; when it is an object its members go into the vendor body
  // after the client's own, replacing those of the same name.
  std::string Extra;
};

struct ChatResponse {
  std::string Content;
  std::string Model;
  TokenUsage Usage;
  std::string FinishReason;
  std::vector<ToolCall> ToolCalls;
  std::string StopReason;

  bool HasToolCalls() const { return !ToolCalls.empty(); }
};

// JSON forms with the records' snake_case keys (tool_calls, stop_reason,
// tools and extra left out when empty). A request whose extra is not JSON
// cannot be written, nor can a value that JSON has no form for (NaN).
platform::Result<std::string> toJson(const ChatRequest& req);
platform::Result<std::string> toJson(const ChatResponse& resp);

}  // namespace orbilune::llm
