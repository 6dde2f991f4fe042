/*
 * Pins the exact JSON text that chat requests and responses turn into. Text is compared, not
 * parsed values, so member order, escaping and left-out members all count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "pkg/llm/chat.h"

namespace orbilune::llm {
namespace {

TEST(ChatRecords, ResponseJsonLeavesOutEmptyToolCallsAndStopReason) {
  ChatResponse plain{"hi", "m", {1, 2}, "stop"};
  EXPECT_FALSE(plain.HasToolCalls());
  EXPECT_EQ(toJson(plain).value(),
            R"({"content":"hi","model":"m","usage":{"input_tokens":1,"output_tokens":2},"finish_reason":"stop"})");

  ChatResponse withTools = plain;
  platform::Value input = platform::Value::map();
  input.set("q", "x");
  withTools.ToolCalls = {{"t1", "search", input, R"({"q":"x"})"}};
  withTools.StopReason = "tool_use";
  EXPECT_TRUE(withTools.HasToolCalls());
  // The vendor's raw input text is never written.
  EXPECT_EQ(toJson(withTools).value(),
            R"({"content":"hi","model":"m","usage":{"input_tokens":1,"output_tokens":2},"finish_reason":"stop",)"
            R"("tool_calls":[{"id":"t1","name":"search","input":{"q":"x"}}],"stop_reason":"tool_use"})");
}

TEST(ChatRecords, RequestJson) {
  ChatRequest req{"m", {{"user", "<hi>"}}, 0.5, 10};
  EXPECT_EQ(toJson(req).value(),
            R"({"model":"m","messages":[{"role":"user","content":"\u003chi\u003e"}],"temperature":0.5,"max_tokens":10})");

  // A null schema is written as null, not left out. Extra goes in as a JSON value, not as a quoted
  // string, so its inner space is gone.
  req.Tools = {{"t", "d", nullptr}};
  req.Extra = R"({"top_p": 1})";
  EXPECT_EQ(toJson(req).value(),
            R"({"model":"m","messages":[{"role":"user","content":"\u003chi\u003e"}],"temperature":0.5,"max_tokens":10,)"
            R"("tools":[{"name":"t","description":"d","input_schema":null}],"extra":{"top_p":1}})");

  // Extra that does not parse fails the whole encoding.
  req.Extra = "{broken";
  EXPECT_FALSE(toJson(req));
  // Extra is cleared first so that the NaN alone causes the failure.
  req.Extra = "";
  req.Temperature = std::numeric_limits<double>::quiet_NaN();
  ASSERT_FALSE(toJson(req));
  EXPECT_EQ(toJson(req).error().message(), "json: unsupported value: NaN");
}

}  // namespace
}  // namespace orbilune::llm
