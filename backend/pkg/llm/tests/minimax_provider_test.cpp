/*
 * Drives the MiniMax client against a fake server, or a port that refuses connections, with its
 * console and its pauses replaced by a recorder. That makes the retry schedule of 2 and 4 seconds
 * checkable without sitting through it. The tests cover the request body, the cleaning of replies,
 * which failures are tried again, cancelling during a pause, and streaming. A recorder has to
 * outlive the provider that uses it, because the callbacks point back into it.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "pkg/llm/minimax_provider.h"
#include "pkg/platform/context.h"
#include "tests/harness/dead_end_port.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::llm {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;
using orbilune::testing::jsonReply;
using orbilune::testing::RecordedRequest;

constexpr const char* kMinimaxPath = "/anthropic/v1/messages";

// Wraps content blocks in a full reply with a fixed model, stop reason and token counts.
std::string minimaxReply(const json& content) {
  return json{{"id", "m"}, {"type", "message"}, {"role", "assistant"}, {"model", "MiniMax-M2"},
              {"content", content}, {"stop_reason", "end_turn"}, {"usage", {{"input_tokens", 3}, {"output_tokens", 4}}}}
      .dump();
}
const std::string kOk = minimaxReply(json::array({{{"type", "text"}, {"text", "ok"}}}));

// Console lines and pauses, kept instead of printed and slept.
struct Recorder {
  std::vector<std::string> lines;
  std::vector<std::chrono::nanoseconds> pauses;
  // Called after a line is stored, so a test can act at that very moment; may be left empty.
  std::function<void(const std::string&)> onLine;

  // The callbacks capture this, so the recorder must neither move nor go away while a provider
  // holds the runtime.
  MiniMaxRuntime runtime() {
    MiniMaxRuntime r;
    r.print = [this](std::string_view line) {
      lines.emplace_back(line);
      if (onLine) onLine(lines.back());
    };
    // Notes the pause and returns at once. The result tells whether the context is done; false
    // lets the next attempt go ahead.
    r.wait = [this](const platform::Context& ctx, std::chrono::nanoseconds pause) {
      pauses.push_back(pause);
      return ctx.isDone();
    };
    return r;
  }
  // Leaves out the request lines, so the retry messages can be counted by themselves.
  std::vector<std::string> attemptLines() const {
    std::vector<std::string> out;
    for (const auto& l : lines) {
      if (l.starts_with("[MiniMax] Attempt")) out.push_back(l);
    }
    return out;
  }
};

// Carries a system message, which has to move out of the turns, and an Extra, which has to be left
// out of the body.
ChatRequest request(double temperature) {
  ChatRequest req;
  req.Model = "m1";
  req.Messages = {{"system", "rules"}, {"user", "hi"}};
  req.Temperature = temperature;
  req.Extra = R"({"foo":1})";
  return req;
}

TEST(MiniMaxProvider, BodySendsContentBlocksAndTemperatureOnlyWhenPositiveInChat) {
  struct Case {
    const char* name;
    double temperature;
    bool stream;
    // The temperature the body must hold; nullopt means the member must be absent.
    std::optional<double> sent;
  };
  const Case cases[] = {
      {"zero in Chat", 0, false, std::nullopt},
      {"0.7 in Chat", 0.7, false, 0.7},
      {"0.7 in ChatStream", 0.7, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer vendor;
    vendor.route("POST", kMinimaxPath, jsonReply(200, kOk));
    Recorder rec;
    MiniMaxProvider provider(vendor.baseUrl() + "/anthropic", "mm-key", rec.runtime());
    if (c.stream) {
      ASSERT_TRUE(provider.ChatStream(platform::Context::Background(), request(c.temperature), [](std::string_view) {}));
    } else {
      ASSERT_TRUE(provider.Chat(platform::Context::Background(), request(c.temperature)));
    }
    const auto seen = vendor.requests().at(0);
    // The system text gets a member of its own, and the user's plain text becomes a list with one
    // text block. max_tokens is sent even when zero, unlike the temperature.
    json expected = {{"model", "m1"},
                     {"messages", {{{"role", "user"}, {"content", {{{"type", "text"}, {"text", "hi"}}}}}}},
                     {"max_tokens", 0},
                     {"system", "rules"}};
    // The whole body is compared, so leaving the member out here also checks that it was not sent.
    if (c.sent) expected["temperature"] = *c.sent;
    if (c.stream) expected["stream"] = true;
    EXPECT_EQ(json::parse(seen.body), expected);  // Extra is not sent
    EXPECT_EQ(seen.header("Authorization"), "Bearer mm-key");
    EXPECT_EQ(seen.header("anthropic-version"), "2023-06-01");
  }
}

// The text holds both a reasoning opener ("Maybe") and a heading, which cleanReasoningText needs
// before it drops anything. Without the first line "\n## Plan\n- step" is left, and trimming takes
// the blank line.
TEST(MiniMaxProvider, ChatPrintsTheRequestAndCleansTheReply) {
  FakeHttpServer vendor;
  const json content = json::array({
      {{"type", "thinking"}, {"thinking", "hidden"}},
      {{"type", "text"}, {"text", "Maybe start with a heading.\n\n## Plan\n- step"}},
      {{"type", "tool_use"}, {"id", "t1"}, {"name", "run"}, {"input", {{"cmd", "ls"}}}},
  });
  vendor.route("POST", kMinimaxPath, jsonReply(200, minimaxReply(content)));
  Recorder rec;
  MiniMaxProvider provider(vendor.baseUrl() + "/anthropic", "k", rec.runtime());
  ChatRequest req = request(0.7);
  req.Tools = {{"run", "runs", platform::Value::map()}};
  auto res = provider.Chat(platform::Context::Background(), req);
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->Content, "## Plan\n- step");
  EXPECT_EQ(res->StopReason, "end_turn");
  ASSERT_EQ(res->ToolCalls.size(), 1u);
  EXPECT_EQ(res->ToolCalls[0].InputStr, R"({"cmd":"ls"})");
  // msgCount is 1 although the request has two messages, because the system message is not counted
  // as a turn. The temperature is printed with six decimals.
  EXPECT_EQ(rec.lines, (std::vector<std::string>{
                           "[MiniMax] Request: model=m1, msgCount=1, temp=0.700000, maxTokens=0, tools=1\n"}));
}

TEST(MiniMaxProvider, ConnectionRefusedIsTriedThreeTimesWithGrowingPauses) {
  const orbilune::testing::DeadEndPort deadEnd;
  const std::string base = deadEnd.url("/anthropic");
  Recorder rec;
  MiniMaxProvider provider(base, "k", rec.runtime());
  auto res = provider.Chat(platform::Context::Background(), request(0));
  ASSERT_FALSE(res);
  const std::string err = res.error().message();
  EXPECT_TRUE(err.starts_with("request failed: Post \"" + base + "/v1/messages\": ")) << err;
  EXPECT_NE(err.find("connection refused"), std::string::npos) << err;

  // Three attempts have two pauses between them; the third failure is returned without another.
  EXPECT_EQ(rec.pauses, (std::vector<std::chrono::nanoseconds>{2s, 4s}));
  const auto attempts = rec.attemptLines();
  ASSERT_EQ(attempts.size(), 2u);
  // Each names its own error (curl's text carries the milliseconds it took).
  const std::string head = "failed: request failed: Post \"" + base + "/v1/messages\": ";
  EXPECT_TRUE(attempts[0].starts_with("[MiniMax] Attempt 1 " + head)) << attempts[0];
  EXPECT_TRUE(attempts[0].ends_with("connection refused. Retrying in 2s...\n")) << attempts[0];
  EXPECT_TRUE(attempts[1].starts_with("[MiniMax] Attempt 2 " + head)) << attempts[1];
  EXPECT_TRUE(attempts[1].ends_with("connection refused. Retrying in 4s...\n")) << attempts[1];
  EXPECT_EQ(rec.lines.size(), 5u);  // three request lines between them
}

// The body's words decide what happens: network words bring a second attempt, key words the long
// authentication message, and anything else the plain status text after a single request.
TEST(MiniMaxProvider, StatusFailuresRetryOnlyOnNetworkWords) {
  const std::string authTail =
      "\n\nPlease check:\n1. Your API key in config.yaml is valid and not a placeholder\n2. The API key has not "
      "expired or been revoked\n3. Your account has sufficient quota";
  struct Case {
    const char* name;
    FakeReply first;
    // How many requests the server must have seen in the end.
    std::size_t requests;
    std::string expected;  // empty: the retry succeeded
  };
  // Words are matched by case, so "Timeout" brings no retry. A 401 that only says "denied" gets
  // the plain text, whereas "code 401" in the body of a 403 counts as an authentication failure.
  // In the last two cases the word comes after 300 dots, outside the 256 bytes that are quoted,
  // and is still found.
  const Case cases[] = {
      {"a gateway timeout is retried", jsonReply(504, "upstream timeout"), 2, ""},
      {"a reset is retried", jsonReply(502, "connection reset by peer"), 2, ""},
      {"invalid key", jsonReply(401, R"({"error":"invalid api key"})"), 1,
       R"(API authentication failed (status 401): {"error":"invalid api key"})" + authTail},
      {"the number in the body", jsonReply(403, "code 401"), 1, "API authentication failed (status 403): code 401" + authTail},
      {"no word of either list", jsonReply(401, "denied"), 1, "unexpected status 401: denied"},
      {"Timeout is not timeout", jsonReply(500, "Timeout"), 1, "unexpected status 500: Timeout"},
      // Both lists are checked on the whole body; the text quotes its first 256 bytes.
      {"a retry word past the quoted part", jsonReply(504, std::string(300, '.') + " upstream timeout"), 2, ""},
      {"an auth word past the quoted part", jsonReply(400, std::string(300, '.') + " invalid key"), 1,
       "API authentication failed (status 400): " + std::string(256, '.') + authTail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer vendor;
    std::mutex mu;
    bool answered = false;
    vendor.route("POST", kMinimaxPath, [&](const RecordedRequest&) {
      // The flag is read and set under one lock, so exactly one request gets the case's reply even
      // if two handlers overlap; later ones get a good reply.
      std::lock_guard lock(mu);
      const bool first = !answered;
      answered = true;
      return first ? c.first : jsonReply(200, kOk);
    });
    Recorder rec;
    MiniMaxProvider provider(vendor.baseUrl() + "/anthropic", "k", rec.runtime());
    auto res = provider.Chat(platform::Context::Background(), request(0));
    EXPECT_EQ(vendor.requests().size(), c.requests);
    // A retry that worked leaves exactly one pause of 2s behind, and a failure that is not retried
    // leaves none.
    if (c.expected.empty()) {
      ASSERT_TRUE(res) << res.error().message();
      EXPECT_EQ(res->Content, "ok");
      EXPECT_EQ(rec.pauses, (std::vector<std::chrono::nanoseconds>{2s}));
    } else {
      ASSERT_FALSE(res);
      EXPECT_EQ(res.error().message(), c.expected);
      EXPECT_TRUE(rec.pauses.empty());
    }
  }
}

// The first attempt fails and its 2s pause is skipped. The second fails too, its message triggers
// the cancel, and the 4s pause then ends early with the context's error in place of the connection
// failure.
TEST(MiniMaxProvider, CancelDuringThePauseReturnsTheContextErrorAtOnce) {
  const orbilune::testing::DeadEndPort deadEnd;
  const std::string base = deadEnd.url();
  auto [ctx, cancel] = platform::WithCancel(platform::Context::Background());
  Recorder rec;
  // Taken before onLine is set, which works because print looks onLine up in the recorder at each
  // call.
  MiniMaxRuntime runtime = rec.runtime();
  // The second pause is a real wait, cancelled as it begins.
  rec.onLine = [&, cancel = cancel](const std::string& line) {
    if (line.starts_with("[MiniMax] Attempt 2")) cancel();
  };
  // Only the 4s pause goes to the real wait, which has to notice the cancelled context; the 2s one
  // returns false at once so that a second attempt is made.
  runtime.wait = [&](const platform::Context& c, std::chrono::nanoseconds pause) {
    rec.pauses.push_back(pause);
    return pause == 4s ? MiniMaxRuntime::process().wait(c, pause) : false;
  };
  MiniMaxProvider provider(base, "k", runtime);
  auto res = provider.Chat(ctx, request(0));
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().sameAs(platform::ErrCanceled())) << res.error().message();
  EXPECT_EQ(rec.pauses, (std::vector<std::chrono::nanoseconds>{2s, 4s}));
  EXPECT_EQ(rec.attemptLines().size(), 2u);
}

// The type decides here: a thinking_delta and an unknown type are skipped although both carry
// text. The Claude client's stream differs, as it passes text of an unknown type.
TEST(MiniMaxProvider, StreamPassesOnlyTextDeltas) {
  const auto data = [](const json& delta) {
    return "data: " + json{{"type", "content_block_delta"}, {"index", 0}, {"delta", delta}}.dump() + "\n";
  };
  FakeReply raw;
  raw.headers = {{"Content-Type", "text/event-stream"}};
  // "data: " is six characters long, so substr(6) leaves the bare JSON, and the line built from it
  // has no blank after the colon. Such a line is skipped.
  raw.chunks = {
      "event: content_block_delta\n",
      data({{"type", "thinking_delta"}, {"text", "hidden"}}),
      data({{"type", "text_delta"}, {"text", "Maybe "}}),  // no cleaning of streamed text
      "data:" + data({{"type", "text_delta"}, {"text", "no blank"}}).substr(6),
      data({{"type", "other"}, {"text", "x"}}),
      data({{"type", "text_delta"}, {"text", "done"}}),
  };
  FakeHttpServer vendor;
  vendor.route("POST", kMinimaxPath, raw);
  Recorder rec;
  MiniMaxProvider provider(vendor.baseUrl() + "/anthropic", "k", rec.runtime());
  std::vector<std::string> deltas;
  auto res = provider.ChatStream(platform::Context::Background(), request(0),
                                 [&](std::string_view d) { deltas.emplace_back(d); });
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(deltas, (std::vector<std::string>{"Maybe ", "done"}));
  // Streaming prints no request line, whereas Chat does.
  EXPECT_TRUE(rec.lines.empty());
}

}  // namespace
}  // namespace orbilune::llm
