/*
 * Writes chat requests and replies as JSON text: each toJson fills a wire::Body member by member
 * and returns what wire::encode makes of it, failure included. Optional members are added only
 * when they hold something, so a missing key stands for an empty one.
 */
#include "pkg/llm/chat.h"

#include <nlohmann/json.hpp>

#include "pkg/llm/vendor_wire.h"
#include "pkg/platform/json/value.h"

namespace orbilune::llm {

using platform::Result;
using platform::fail;

namespace {

wire::Body usageJson(const TokenUsage& u) {
  return {{"input_tokens", u.InputTokens}, {"output_tokens", u.OutputTokens}};
}

}  // namespace

Result<std::string> toJson(const ChatRequest& req) {
  wire::Body j = wire::Body::object();
  j["model"] = req.Model;
  wire::Body messages = wire::Body::array();
  for (const auto& m : req.Messages) messages.push_back({{"role", m.Role}, {"content", m.Content}});
  j["messages"] = std::move(messages);
  j["temperature"] = req.Temperature;
  j["max_tokens"] = req.MaxTokens;
  if (!req.Tools.empty()) j["tools"] = wire::toolsJson(req.Tools);
  if (!req.Extra.empty()) {
    // Raw JSON goes in as it is, so it has to be JSON.
    wire::Body extra = wire::Body::parse(req.Extra.begin(), req.Extra.end(), nullptr, false);
    // With exceptions switched off, the parser reports bad text as a discarded value, which has to
    // be caught here before it is stored in the body.
    if (extra.is_discarded()) return fail("json: error calling MarshalJSON for type json.RawMessage: invalid JSON");
    j["extra"] = std::move(extra);
  }
  return wire::encode(j);
}

Result<std::string> toJson(const ChatResponse& resp) {
  wire::Body j = wire::Body::object();
  j["content"] = resp.Content;
  j["model"] = resp.Model;
  j["usage"] = usageJson(resp.Usage);
  j["finish_reason"] = resp.FinishReason;
  if (!resp.ToolCalls.empty()) {
    wire::Body calls = wire::Body::array();
    for (const auto& c : resp.ToolCalls) {
      // InputStr is not written, so a reader gets the tool's input only as this value.
      calls.push_back({{"id", c.ID}, {"name", c.Name}, {"input", platform::json::toJson(c.Input)}});
    }
    j["tool_calls"] = std::move(calls);
  }
  if (!resp.StopReason.empty()) j["stop_reason"] = resp.StopReason;
  return wire::encode(j);
}

}  // namespace orbilune::llm
