/*
 * Drives the Claude client against a local fake HTTP server and checks both directions: the
 * request that goes out and what is made of the reply. A test registers a route, calls Chat or
 * ChatStream, then looks at the result and, where the request matters, at what the server
 * recorded. Chat and ChatStream are checked apart because they word a refused request differently.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "pkg/llm/claude_provider.h"
#include "pkg/platform/context.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::llm {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;
using orbilune::testing::jsonReply;

constexpr const char* kPath = "/v1/messages";

// Wraps content blocks in a full reply. The model, stop reason and token counts (5 in, 9 out) are
// fixed, and the tests that read them back rely on these values.
std::string reply(const json& content) {
  return json{{"id", "msg_1"},
              {"model", "claude-x"},
              {"content", content},
              {"stop_reason", "end_turn"},
              {"usage", {{"input_tokens", 5}, {"output_tokens", 9}}}}
      .dump();
}

const std::string kHello = reply(json::array({{{"type", "text"}, {"text", "hello"}}}));

TEST(ClaudeProvider, EndpointKeepsOrAppendsTheMessagesPath) {
  struct Case {
    std::string suffix;  // after the fake's base URL
    std::string expectedTarget;
  };
  // The path is completed from whatever part of it the base already has: nothing, "/v1" with or
  // without a slash, or all of it, even behind a proxy prefix.
  const Case cases[] = {
      {"", "/v1/messages"},
      {"/v1", "/v1/messages"},
      {"/v1/", "/v1/messages"},
      {"/v1/messages", "/v1/messages"},
      {"/proxy/v1/messages", "/proxy/v1/messages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    FakeHttpServer vendor;
    vendor.route("POST", c.expectedTarget, jsonReply(200, kHello));
    auto res = NewClaudeProvider(vendor.baseUrl() + c.suffix, "k")->Chat(platform::Context::Background(), {});
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(vendor.requests().at(0).target, c.expectedTarget);
  }
}

TEST(ClaudeProvider, BodyCarriesTheLastSystemMessageToolsAndExtra) {
  struct Case {
    const char* name;
    std::vector<Message> messages;
    std::string extra;
    json expected;
  };
  const json turns = {{{"role", "user"}, {"content", "hi"}}, {{"role", "assistant"}, {"content", "yo"}}};
  const json tools = {{{"name", "search"}, {"description", "finds"}, {"input_schema", {{"type", "object"}}}}};
  // What every case has in common: zero max_tokens and temperature are still sent, and there is no
  // system member.
  const json base = {{"model", "m1"}, {"messages", turns}, {"max_tokens", 0}, {"temperature", 0}, {"tools", tools}};
  // Each expected body is a copy of the one before with its differences set on top, so the members
  // it does not name must come through unchanged.
  json withSecond = base;
  withSecond["system"] = "second";
  json withExtra = withSecond;
  withExtra["max_tokens"] = 99;
  withExtra["metadata"] = {{"user_id", "u"}};
  // System messages are taken out of the turns wherever they stand, and only the last one counts.
  // When that one is empty there is no falling back to "first". The last case's extra is valid
  // JSON, but a string, so it has no members to merge.
  const Case cases[] = {
      {"the last of two system messages",
       {{"system", "first"}, {"user", "hi"}, {"system", "second"}, {"assistant", "yo"}}, "", withSecond},
      {"an empty last one sends none", {{"system", "first"}, {"user", "hi"}, {"assistant", "yo"}, {"system", ""}}, "",
       base},
      {"extra replaces and adds", {{"system", "second"}, {"user", "hi"}, {"assistant", "yo"}},
       R"({"max_tokens":99,"metadata":{"user_id":"u"}})", withExtra},
      {"extra that is no object is ignored", {{"user", "hi"}, {"assistant", "yo"}}, "\"x\"", base},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer vendor;
    vendor.route("POST", kPath, jsonReply(200, kHello));
    ChatRequest req;
    req.Model = "m1";
    req.Messages = c.messages;
    req.Extra = c.extra;
    platform::Value schema = platform::Value::map();
    schema.set("type", "object");
    req.Tools = {{"search", "finds", schema}};
    ASSERT_TRUE(NewClaudeProvider(vendor.baseUrl(), "sk-ant")->Chat(platform::Context::Background(), req));
    const auto seen = vendor.requests().at(0);
    // The body is parsed before it is compared, so the order of its members does not matter, while
    // a member too many or too few fails.
    EXPECT_EQ(json::parse(seen.body), c.expected);
    EXPECT_EQ(seen.header("x-api-key"), "sk-ant");
    EXPECT_EQ(seen.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
  }
}

// Of the seven blocks, the thinking one adds nothing, the two texts are joined without a separator
// ("Hel" and "lo"), and the tool call with an empty name is dropped, which leaves three calls from
// four.
TEST(ClaudeProvider, ReplyJoinsTextAndReadsToolCalls) {
  const json content = json::array({
      {{"type", "thinking"}, {"thinking", "hmm"}},
      {{"type", "text"}, {"text", "Hel"}},
      {{"type", "text"}, {"text", "lo"}},
      {{"type", "tool_use"}, {"id", "t1"}, {"name", "search"}, {"input", {{"q", "x"}, {"a", 1}}}},
      {{"type", "tool_use"}, {"id", "t2"}, {"name", "echo"}, {"input", "just text"}},
      {{"type", "tool_use"}, {"id", "t3"}, {"name", "bare"}},
      {{"type", "tool_use"}, {"id", "t4"}, {"name", ""}, {"input", {}}},
  });
  FakeHttpServer vendor;
  vendor.route("POST", kPath, jsonReply(200, reply(content)));
  auto res = NewClaudeProvider(vendor.baseUrl(), "k")->Chat(platform::Context::Background(), {});
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->Content, "Hello");
  EXPECT_EQ(res->Model, "claude-x");
  EXPECT_EQ(res->FinishReason, "end_turn");
  EXPECT_EQ(res->StopReason, "end_turn");
  EXPECT_EQ(res->Usage, (TokenUsage{5, 9}));
  ASSERT_EQ(res->ToolCalls.size(), 3u);

  EXPECT_EQ(res->ToolCalls[0].ID, "t1");
  // nlohmann keeps object members sorted by key, so a comes before q although the block above
  // lists q first.
  EXPECT_EQ(res->ToolCalls[0].InputStr, R"({"a":1,"q":"x"})");
  ASSERT_TRUE(res->ToolCalls[0].Input.asMap());
  EXPECT_EQ(res->ToolCalls[0].Input.find("a")->getDouble(), 1.0);  // JSON numbers are doubles

  // Input that is not an object becomes an empty map, so callers can look up keys without a check;
  // InputStr still holds the JSON as sent, quotes included.
  EXPECT_EQ(res->ToolCalls[1].Name, "echo");
  ASSERT_TRUE(res->ToolCalls[1].Input.asMap());
  EXPECT_TRUE(res->ToolCalls[1].Input.asMap()->empty());
  EXPECT_EQ(res->ToolCalls[1].InputStr, R"("just text")");

  // A call without an input member reads like one with null.
  EXPECT_EQ(res->ToolCalls[2].InputStr, "null");
  EXPECT_TRUE(res->ToolCalls[2].Input.asMap()->empty());
}

// The wording follows words in the body, not the status: a 403 saying "unauthorized" and a 500
// holding "401" are called authentication failures, while a 401 saying "denied" is not.
TEST(ClaudeProvider, StatusFailuresNameAuthenticationOnlyWhenTheBodySaysSo) {
  const std::string authTail = "\n\nPlease check your Claude API key is valid and not expired.";
  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  // In the last case the two-byte character fills bytes 256 and 257. A cut at 256 would split it,
  // so the quote ends after the 255 letters before it.
  const Case cases[] = {
      {403, R"({"error":"unauthorized"})", R"(API authentication failed (status 403): {"error":"unauthorized"})" + authTail},
      {500, "code 401 upstream", "API authentication failed (status 500): code 401 upstream" + authTail},
      {401, R"({"error":"denied"})", R"(unexpected status 401: {"error":"denied"})"},
      {401, "Unauthorized", "unexpected status 401: Unauthorized"},  // the words are case-sensitive
      {400, R"({"error":"max_tokens: must be at least 1"})", R"(unexpected status 400: {"error":"max_tokens: must be at least 1"})"},
      // The words are looked for in the whole body; the text quotes its first
      // 256 bytes, never half a character.
      {502, std::string(300, 'a') + " unauthorized", "API authentication failed (status 502): " + std::string(256, 'a') + authTail},
      {500, std::string(255, 'a') + "\xc3\xa9 and more", "unexpected status 500: " + std::string(255, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    FakeHttpServer vendor;
    vendor.route("POST", kPath, jsonReply(c.status, c.body));
    auto res = NewClaudeProvider(vendor.baseUrl(), "k")->Chat(platform::Context::Background(), {});
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().message(), c.expected);
  }
}

TEST(ClaudeProvider, StreamPassesTextDeltasOfAnyTypeAndSkipsTheRest) {
  // One event line, ended by a single newline.
  const auto data = [](const json& delta) {
    return "data: " + json{{"type", "content_block_delta"}, {"index", 0}, {"delta", delta}}.dump() + "\n";
  };
  std::string unterminated = data({{"type", "text_delta"}, {"text", "unterminated"}});
  // Without its newline the last line is never complete, so its text must not be delivered.
  unterminated.pop_back();
  FakeReply raw;
  raw.headers = {{"Content-Type", "text/event-stream"}};
  raw.chunks = {
      "event: message_start\n",
      "data: {\"type\":\"message_start\"}\n\n",
      "event: content_block_delta\n",
      data({{"type", "thinking_delta"}, {"thinking", "pondering"}}),
      data({{"type", "text_delta"}, {"text", "Hi"}}),
      data({{"type", "other_delta"}, {"text", " there"}}),
      "event: message_stop\n",
      data({{"type", "text_delta"}, {"text", "!"}}),  // read on to the end
      unterminated,
  };
  FakeHttpServer vendor;
  vendor.route("POST", kPath, raw);
  std::vector<std::string> deltas;
  auto res = NewClaudeProvider(vendor.baseUrl(), "k")
                 ->ChatStream(platform::Context::Background(), {}, [&](std::string_view d) { deltas.emplace_back(d); });
  ASSERT_TRUE(res) << res.error().message();
  // A delta is passed on when it carries text, whatever its type, so " there" arrives and the
  // thinking delta does not. "!" comes after message_stop, which therefore does not end the
  // reading.
  EXPECT_EQ(deltas, (std::vector<std::string>{"Hi", " there", "!"}));
  EXPECT_EQ(json::parse(vendor.requests().at(0).body)["stream"], true);
}

// The same word in a reply to Chat would bring the authentication message; the stream gives the
// plain status text.
TEST(ClaudeProvider, StreamStatusFailureHasNoAuthenticationMessage) {
  FakeHttpServer vendor;
  vendor.route("POST", kPath, jsonReply(401, "unauthorized"));
  auto res = NewClaudeProvider(vendor.baseUrl(), "k")
                 ->ChatStream(platform::Context::Background(), {}, [](std::string_view) {});
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message(), "unexpected status 401: unauthorized");
}

}  // namespace
}  // namespace orbilune::llm
