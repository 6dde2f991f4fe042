// Every vendor client stops reading a reply past the cap, whole or
// streamed, and fails with one text; a reply under it is read as usual.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pkg/llm/claude_provider.h"
#include "pkg/llm/minimax_provider.h"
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

constexpr std::size_t kMiB = std::size_t{1} << 20;

struct Vendor {
  const char* name;
  const char* path;
  std::function<std::shared_ptr<LLMProvider>(const std::string& base)> make;
  // A whole reply whose text is content.
  std::function<std::string(const std::string& content)> reply;
  // One stream event carrying text.
  std::function<std::string(const std::string& text)> event;
};

std::string messages(const std::string& content) {
  return json{{"model", "m"}, {"content", {{{"type", "text"}, {"text", content}}}}, {"stop_reason", "end_turn"}}.dump();
}
std::string messagesEvent(const std::string& text) {
  return "data: " + json{{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", text}}}}.dump() + "\n";
}

const std::vector<Vendor>& vendors() {
  static const std::vector<Vendor> all = {
      {"openai", "/v1/chat/completions",
       [](const std::string& base) { return NewOpenAIProvider(base, "k"); },
       [](const std::string& content) {
         return json{{"model", "m"},
                     {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}}}}
             .dump();
       },
       [](const std::string& text) { return "data: " + json{{"choices", {{{"delta", {{"content", text}}}}}}}.dump() + "\n"; }},
      {"claude", "/v1/messages", [](const std::string& base) { return NewClaudeProvider(base, "k"); }, messages,
       messagesEvent},
      {"minimax", "/v1/messages",
       [](const std::string& base) {
         MiniMaxRuntime quiet = MiniMaxRuntime::process();
         quiet.print = [](std::string_view) {};
         return std::make_shared<MiniMaxProvider>(base, "k", quiet);
       },
       messages, messagesEvent},
  };
  return all;
}

ChatRequest greeting() { return {.Model = "m", .Messages = {{"user", "hi"}}, .Temperature = 0, .MaxTokens = 10, .Tools = {}, .Extra = {}}; }

TEST(ModelReplyLimit, APastTheCapReplyFailsWholeOrStreamedAndOneUnderItIsRead) {
  // Just past the cap is enough here; the server's test sends 32 MiB.
  const std::string tooLong(kMaxModelReplyBytes + kMiB, 'x');
  const std::string piece(kMiB, 'x');
  for (const Vendor& v : vendors()) {
    SCOPED_TRACE(v.name);
    FakeHttpServer vendor;
    const auto client = v.make(vendor.baseUrl());

    const std::string big = v.reply(tooLong);
    vendor.route("POST", v.path, jsonReply(200, big));
    auto whole = client->Chat(platform::Context::Background(), greeting());
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().message(), kModelReplyTooLarge);

    // Sent as it is made, with no length announced: counted as it arrives.
    vendor.route("POST", v.path, sseReply(std::vector<std::string>(17, v.event(piece))));
    std::size_t delivered = 0;
    auto streamed = client->ChatStream(platform::Context::Background(), greeting(),
                                       [&](std::string_view delta) { delivered += delta.size(); });
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error().message(), kModelReplyTooLarge);
    EXPECT_LE(delivered, kMaxModelReplyBytes);

    FakeReply chunked = jsonReply(200, "");
    chunked.chunks = {big};
    vendor.route("POST", v.path, chunked);
    whole = client->Chat(platform::Context::Background(), greeting());
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().message(), kModelReplyTooLarge);

    // One client shows the cap is not lower than it says (they share its options).
    if (v.name != std::string_view("openai")) continue;
    const std::string underCap(kMaxModelReplyBytes - 1024, 'y');
    vendor.route("POST", v.path, jsonReply(200, v.reply(underCap)));
    auto read = client->Chat(platform::Context::Background(), greeting());
    ASSERT_TRUE(read) << read.error().message().substr(0, 300);
    EXPECT_EQ(read->Content.size(), underCap.size());
  }
}

}  // namespace
}  // namespace orbilune::llm
