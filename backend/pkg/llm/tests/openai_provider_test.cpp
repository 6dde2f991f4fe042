/*
 * Drives the OpenAI client against a local fake HTTP server: the body and headers it sends, how it
 * reads a reply, the exact text of its errors, and streaming. Most tests start from the same small
 * request and change only the part in question. Expected error texts are compared in full, so a
 * change of wording in the client shows up here. The stream tests share a helper that runs one
 * call and returns the deltas it delivered.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

#include "pkg/llm/openai_provider.h"
#include "pkg/platform/context.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::llm {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;
using orbilune::testing::jsonReply;
using orbilune::testing::sseReply;

constexpr const char* kChatPath = "/v1/chat/completions";

// A reply with one choice. Its model differs from the "m1" that is asked for, so a test can tell
// that the reply's model is reported and not the request's.
std::string chatReply(const std::string& content) {
  return json{{"id", "c1"},
              {"model", "m-served"},
              {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}}},
              {"usage", {{"prompt_tokens", 11}, {"completion_tokens", 7}, {"total_tokens", 18}}}}
      .dump();
}

// Temperature and token limit stay at their defaults, which lets the body test check that zeros
// are sent.
ChatRequest hello() {
  ChatRequest req;
  req.Model = "m1";
  req.Messages = {{"system", "be brief"}, {"user", "hi"}};
  return req;
}

TEST(OpenAIProvider, ChatSendsTheBodyWithExtraMergedOverItsOwnMembers) {
  struct Case {
    const char* name;
    std::string extra;
    json expected;  // the whole body
  };
  // The system message stays in the list as an ordinary turn, and there is no tools member.
  const json base = {{"model", "m1"},
                     {"messages", {{{"role", "system"}, {"content", "be brief"}}, {{"role", "user"}, {"content", "hi"}}}},
                     {"temperature", 0},
                     {"max_tokens", 0}};
  // Starts as a copy of base, so the members that extra does not name must survive the merge.
  json overridden = base;
  overridden["temperature"] = 0.2;
  overridden["foo"] = 1;
  // An array is valid JSON but has no members to merge, and "{oops" is no JSON at all. Both are
  // dropped without an error and the request goes out as if extra were empty, whereas toJson of a
  // ChatRequest fails on broken extra.
  const Case cases[] = {
      {"zero values are still sent", "", base},
      {"an object overrides and adds", R"({"temperature":0.2,"foo":1})", overridden},
      {"an array is ignored", R"([1,2])", base},
      {"text that is not JSON is ignored", "{oops", base},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer vendor;
    vendor.route("POST", kChatPath, jsonReply(200, chatReply("hello")));
    ChatRequest req = hello();
    req.Extra = c.extra;
    req.Tools = {{"search", "finds", platform::Value::map()}};  // never sent by this client
    auto res = NewOpenAIProvider(vendor.baseUrl(), "sk-1")->Chat(platform::Context::Background(), req);
    ASSERT_TRUE(res) << res.error().message();

    const auto seen = vendor.requests();
    ASSERT_EQ(seen.size(), 1u);
    // Comparing the whole body also checks that the tools set above were left out.
    EXPECT_EQ(json::parse(seen[0].body), c.expected);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-1");
  }
}

TEST(OpenAIProvider, ChatReadsTheFirstChoiceWithoutThinkBlocks) {
  struct Case {
    const char* name;
    std::string content;
    std::string expected;
  };
  // In the second case both blocks are cut, which leaves the blank between them and "\n Hello! ";
  // trimming both ends then gives "Hello!". Tags are matched by exact case, and a block that never
  // closes is kept whole, so an answer cut off in mid-thought is not lost.
  const Case cases[] = {
      {"one block, a blank line, a greeting", "<think>\nplan\n</think>\n\nHello!", "Hello!"},
      {"two blocks", "<think>a</think> <think>b\nc</think>\n Hello! ", "Hello!"},
      {"an unclosed block stays", "<think>still thinking\nHello", "<think>still thinking\nHello"},
      {"case matters", "<THINK>x</THINK> hi", "<THINK>x</THINK> hi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer vendor;
    vendor.route("POST", kChatPath, jsonReply(200, chatReply(c.content)));
    auto res = NewOpenAIProvider(vendor.baseUrl(), "")->Chat(platform::Context::Background(), hello());
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(res->Content, c.expected);
    EXPECT_EQ(res->Model, "m-served");
    EXPECT_EQ(res->FinishReason, "stop");
    EXPECT_EQ(res->Usage, (TokenUsage{11, 7}));
    // This client fills only FinishReason; StopReason stays empty.
    EXPECT_TRUE(res->StopReason.empty());
    EXPECT_FALSE(res->HasToolCalls());
  }
}

TEST(OpenAIProvider, ChatFailures) {
  struct Case {
    const char* name;
    FakeReply reply;
    std::string expected;  // whole text, or its start when it ends in "…"
  };
  // A missing choices member and an empty list end in the same error. An empty body reads "EOF"
  // but one that breaks off inside a value "unexpected EOF", which tells no answer from a cut one.
  // Of the 1000 letters in the long refusal, 256 are quoted.
  const Case cases[] = {
      {"empty choices", jsonReply(200, R"({"choices":[],"model":"m"})"), "no choices returned"},
      {"no choices at all", jsonReply(200, R"({"model":"m"})"), "no choices returned"},
      {"refused key", jsonReply(401, R"({"error":"bad key"})"), R"(unexpected status 401: {"error":"bad key"})"},
      {"server error", jsonReply(500, "boom"), "unexpected status 500: boom"},
      {"a long refusal is quoted in part", jsonReply(404, std::string(1000, 'z')),
       "unexpected status 404: " + std::string(256, 'z')},
      {"not JSON", jsonReply(200, "<html>"), "failed to decode response: invalid character '<' looking for beginning of value"},
      {"empty body", jsonReply(200, ""), "failed to decode response: EOF"},
      {"cut short", jsonReply(200, R"({"choices":[)"), "failed to decode response: unexpected EOF"},
      {"a missing colon", jsonReply(200, R"({"choices" 1})"),
       "failed to decode response: invalid character '1' after object key"},
      {"a wrong type", jsonReply(200, R"({"choices":"x"})"),
       "failed to decode response: json: cannot unmarshal string into Go struct field choices of type []llm.openAIChoice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer vendor;
    vendor.route("POST", kChatPath, c.reply);
    auto res = NewOpenAIProvider(vendor.baseUrl(), "k")->Chat(platform::Context::Background(), hello());
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().message(), c.expected);
  }
}

TEST(OpenAIProvider, ChatReadsTheFirstValueAndBytesThatAreNotUtf8) {
  FakeHttpServer vendor;
  // Bytes after the reply's object are not read; a stray byte in a string is U+FFFD.
  vendor.route("POST", kChatPath, jsonReply(200, "{\"choices\":[{\"message\":{\"content\":\"a\xff\"}}]} trailing"));
  auto res = NewOpenAIProvider(vendor.baseUrl(), "k")->Chat(platform::Context::Background(), hello());
  ASSERT_TRUE(res) << res.error().message();
  // The one stray byte becomes one replacement character, and the rest of the reply is still read.
  EXPECT_EQ(res->Content, "a\uFFFD");
}

// JSON has no way to write infinity, so the call fails while the body is being built. The route
// would answer with success, so the empty request list shows that nothing was sent.
TEST(OpenAIProvider, UnencodableRequestIsNeverSent) {
  FakeHttpServer vendor;
  vendor.route("POST", kChatPath, jsonReply(200, chatReply("x")));
  ChatRequest req = hello();
  req.Temperature = std::numeric_limits<double>::infinity();
  auto res = NewOpenAIProvider(vendor.baseUrl(), "k")->Chat(platform::Context::Background(), req);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message(), "failed to marshal request: json: unsupported value: +Inf");
  EXPECT_TRUE(vendor.requests().empty());
}

TEST(OpenAIProvider, CancelledContextIsARequestFailure) {
  FakeHttpServer vendor;
  vendor.route("POST", kChatPath, jsonReply(200, chatReply("late")));
  auto [ctx, cancel] = platform::WithCancel(platform::Context::Background());
  // Cancelled before the call, so the outcome does not depend on timing.
  cancel();
  auto res = NewOpenAIProvider(vendor.baseUrl(), "k")->Chat(ctx, hello());
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message(), "request failed: Post \"" + vendor.baseUrl() + kChatPath + "\": context canceled");
  // The error is wrapped in text that names the method and the URL, yet the cancellation can still
  // be found inside it.
  EXPECT_TRUE(platform::is(res.error(), platform::ErrCanceled()));
}

// This variant takes the URL as it is and appends no path, but goes by the same provider name.
TEST(OpenAIProvider, EndpointVariantPostsToTheExactURL) {
  FakeHttpServer vendor;
  vendor.route("POST", "/gateway/chat", jsonReply(200, chatReply("ok")));
  auto provider = NewOpenAIEndpointProvider(vendor.baseUrl() + "/gateway/chat", "k");
  EXPECT_EQ(provider->Name(), "openai");
  auto res = provider->Chat(platform::Context::Background(), hello());
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->Content, "ok");
  ASSERT_EQ(vendor.requests().size(), 1u);
  EXPECT_EQ(vendor.requests()[0].target, "/gateway/chat");
}

// All three bases must end at the same path: it is completed when "/v1" is missing and not doubled
// when it is there, with or without a slash at the end.
TEST(OpenAIProvider, ABaseWithTheVersionPathIsNotGivenItTwice) {
  for (const std::string tail : {"", "/v1", "/v1/"}) {
    FakeHttpServer vendor;
    vendor.route("POST", kChatPath, jsonReply(200, chatReply("ok")));
    auto res = NewOpenAIProvider(vendor.baseUrl() + tail, "k")->Chat(platform::Context::Background(), hello());
    ASSERT_TRUE(res) << tail << ": " << res.error().message();
    ASSERT_EQ(vendor.requests().size(), 1u);
    EXPECT_EQ(vendor.requests()[0].target, kChatPath) << tail;
  }
}

TEST(OpenAIProvider, EmptyKeyStillSendsABearerHeader) {
  FakeHttpServer vendor;
  vendor.route("POST", kChatPath, jsonReply(200, chatReply("ok")));
  ASSERT_TRUE(NewOpenAIProvider(vendor.baseUrl(), "")->Chat(platform::Context::Background(), hello()));
  const auto auth = vendor.requests().at(0).header("Authorization");
  ASSERT_TRUE(auth);
  // Only the start is checked, because a blank after "Bearer" with nothing behind it may be
  // trimmed on the way.
  EXPECT_TRUE(auth->starts_with("Bearer")) << *auth;
}

// Runs one ChatStream call on a server of its own and returns the deltas in order. When body is
// given it receives the request body as sent.
std::vector<std::string> streamed(const FakeReply& reply, const std::string& extra = "",
                                  std::string* body = nullptr) {
  FakeHttpServer vendor;
  vendor.route("POST", kChatPath, reply);
  ChatRequest req = hello();
  req.Extra = extra;
  std::vector<std::string> deltas;
  auto res = NewOpenAIProvider(vendor.baseUrl(), "k")
                 ->ChatStream(platform::Context::Background(), req,
                              [&](std::string_view d) { deltas.emplace_back(d); });
  // EXPECT and not ASSERT: googletest's ASSERT macros return without a value, which a function
  // with a result cannot do.
  EXPECT_TRUE(res) << res.error().message();
  if (body) *body = vendor.requests().at(0).body;
  return deltas;
}

// The smallest stream event the client reads text from: one choice with a delta.
std::string delta(const std::string& content) { return json{{"choices", {{{"delta", {{"content", content}}}}}}}.dump(); }

TEST(OpenAIProvider, StreamDeliversContentDeltasLineByLine) {
  FakeReply raw;
  raw.headers = {{"Content-Type", "text/event-stream"}};
  // Chunks are pieces of the stream, not lines: the line with "lo" is only finished by the newline
  // that opens the next chunk.
  raw.chunks = {
      "data: " + delta("He") + "\n\n",
      "data:" + delta("skipped, no blank") + "\n",
      "data: " + delta("") + "\n",                    // empty content: nothing
      "data: {\"choices\":[]}\n",                     // no choice: nothing
      "data: not json\n",
      "  data: " + delta("l") + "  \r\n",             // trimmed first
      "data: " + delta("lo"),                         // split across chunks
      "\n\ndata: [DONE]\n",
      "data: " + delta(" after done") + "\n",         // still read
      "data: " + delta("unterminated"),               // dropped
  };
  // A line that is no JSON is passed over without failing the call, and [DONE] does not stop the
  // reading, so " after done" is delivered too.
  EXPECT_EQ(streamed(raw), (std::vector<std::string>{"He", "l", "lo", " after done"}));
}

// Extra is merged over the stream member as well, so a caller's false wins over the client's true.
TEST(OpenAIProvider, StreamSendsStreamTrueUnlessExtraSaysOtherwise) {
  std::string body;
  // The deltas are of no interest here, only the body that was sent.
  streamed(sseReply({delta("x")}), "", &body);
  EXPECT_EQ(json::parse(body)["stream"], true);
  streamed(sseReply({delta("x")}), R"({"stream":false})", &body);
  EXPECT_EQ(json::parse(body)["stream"], false);
}

TEST(OpenAIProvider, StreamKeepsThinkBlocksAndFailsOnAStatus) {
  // Chat would cut this down to "y". A stream hands on each delta as it comes, tags included.
  EXPECT_EQ(streamed(sseReply({delta("<think>x</think>y")})), (std::vector<std::string>{"<think>x</think>y"}));

  FakeHttpServer vendor;
  vendor.route("POST", kChatPath, jsonReply(429, "slow down"));
  // The callback fails the test if it is ever called: the body of a refusal belongs in the error
  // and must not reach the caller as answer text.
  auto res = NewOpenAIProvider(vendor.baseUrl(), "k")
                 ->ChatStream(platform::Context::Background(), hello(), [](std::string_view) { FAIL(); });
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message(), "unexpected status 429: slow down");

  // A long refusal is quoted in part, never half a character.
  vendor.route("POST", kChatPath, jsonReply(503, std::string(254, 'w') + "\xe2\x82\xac" + std::string(5000, 'w')));
  // The new route for the same path takes over from the 429. The three-byte character after the
  // 254 letters fills bytes 255 to 257, so a cut at 256 would split it, and the quote ends at 254.
  res = NewOpenAIProvider(vendor.baseUrl(), "k")
            ->ChatStream(platform::Context::Background(), hello(), [](std::string_view) { FAIL(); });
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().message(), "unexpected status 503: " + std::string(254, 'w'));
}

}  // namespace
}  // namespace orbilune::llm
