// A whole reply is held twice at most on its way through a vendor client:
// the body as it arrived and the text decoded from it. Every other layer
// (the parse, the fields, the clean-ups) moves that text instead of
// copying it. Counted as allocations of the text's size on the calling
// thread, where the client reads and decodes.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "pkg/llm/claude_provider.h"
#include "pkg/llm/minimax_provider.h"
#include "pkg/llm/openai_provider.h"
#include "pkg/platform/context.h"
#include "pkg/platform/utf8.h"
#include "tests/harness/fake_http_server.h"

namespace {

// Allocations of at least this many bytes on this thread are counted; 0: none.
thread_local std::size_t tCountFrom = 0;
thread_local int tCounted = 0;

}  // namespace

void* operator new(std::size_t n) {
  if (tCountFrom != 0 && n >= tCountFrom) ++tCounted;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace orbilune::llm {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::jsonReply;

// The allocations of at least `bytes` bytes that call makes on this thread.
int bigAllocations(std::size_t bytes, const std::function<void()>& call) {
  tCounted = 0;
  tCountFrom = bytes;
  call();
  tCountFrom = 0;
  return tCounted;
}

TEST(ModelReplyCopies, AWholeReplyIsAllocatedOnceAsItArrivesAndOnceAsItsText) {
  // Lines with escapes to decode, as a long draft has.
  std::string text;
  while (text.size() < (std::size_t{2} << 20)) text += "A draft goes on, \"quoted\" and all,\tline after line.\n";
  const auto messagesReply = [&] {
    return json{{"model", "m"}, {"content", {{{"type", "text"}, {"text", text}}}}, {"stop_reason", "end_turn"}}.dump();
  };
  struct Vendor {
    const char* name;
    const char* path;
    std::function<std::shared_ptr<LLMProvider>(const std::string& base)> make;
    std::string reply;
  };
  const std::vector<Vendor> vendors = {
      {"openai", "/v1/chat/completions", [](const std::string& base) { return NewOpenAIProvider(base, "k"); },
       json{{"model", "m"},
            {"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}, {"finish_reason", "stop"}}}}}
           .dump()},
      {"claude", "/v1/messages", [](const std::string& base) { return NewClaudeProvider(base, "k"); },
       messagesReply()},
      {"minimax", "/v1/messages",
       [](const std::string& base) {
         MiniMaxRuntime quiet = MiniMaxRuntime::process();
         quiet.print = [](std::string_view) {};
         return std::make_shared<MiniMaxProvider>(base, "k", quiet);
       },
       messagesReply()},
  };
  const ChatRequest req{.Model = "m", .Messages = {{"user", "hi"}}, .Temperature = 0, .MaxTokens = 10, .Tools = {}, .Extra = {}};
  for (const Vendor& v : vendors) {
    SCOPED_TRACE(v.name);
    FakeHttpServer vendor;
    vendor.route("POST", v.path, jsonReply(200, v.reply));
    const auto client = v.make(vendor.baseUrl());
    platform::Result<ChatResponse> reply;
    const int held = bigAllocations(text.size() - 64, [&] { reply = client->Chat(platform::Context::Background(), req); });
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_EQ(platform::trimSpace(reply->Content), platform::trimSpace(text));
    EXPECT_LE(held, 2) << "allocations of the text's size: the body and the text only";
  }
}

}  // namespace
}  // namespace orbilune::llm
