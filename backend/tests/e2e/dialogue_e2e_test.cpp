// The coordinator in a room of the real binary, over a fake OpenAI-format
// vendor that answers by what the prompt says.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/e2e/golden_answer.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"
#include "tests/harness/ws_test_client.h"

namespace orbilune::testing {
namespace {

// Two WebSocket clients share a room on a server whose model calls go to a fake vendor in the test
// process. A chat message travels from a client through the server to the vendor, and the answer
// comes back to the room as an ai_reply frame. The vendor chooses between a clarification, an
// error and an echo of the user's text, so the test can tell which prompt the server sent. The
// recorded requests are compared as well, one of them with a golden file.
std::string dialogueCompletion(const std::string& content) {
  return nlohmann::json{{"model", "m"},
                        {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}}}}
      .dump();
}

struct DialogueVendor {
  DialogueVendor() {
    fake.route("POST", "/v1/chat/completions", [](const RecordedRequest& r) {
      const auto body = nlohmann::json::parse(r.body);
      const std::string system = body["messages"][0]["content"];
      // The system prompt is checked first, so a requirement prompt gets the clarification
      // whatever the user wrote.
      if (system.find("你的唯一职责") != std::string::npos) return jsonReply(200, dialogueCompletion("【需求澄清】请确认以下几点：1. 样式"));
      const std::string last = body["messages"].back()["content"];
      if (last == "fail") return jsonReply(500, R"({"error":{"message":"down"}})");
      return jsonReply(200, dialogueCompletion("reply to " + last));
    });
  }
  FakeHttpServer fake;
};

// Skips frames of other types and returns nothing once receiveText yields no more. Parsing is told
// not to throw: malformed text gives a discarded value, which is not an object and is passed over.
std::optional<nlohmann::json> nextAiReply(WsTestClient& c) {
  while (auto frame = c.receiveText()) {
    auto j = nlohmann::json::parse(*frame, nullptr, false);
    if (j.is_object() && j["type"] == "ai_reply") return j;
  }
  return std::nullopt;
}

TEST(DialogueE2E, CoordinatorAnswersEveryMemberAndOpensARequirement) {
  DialogueVendor vendor;
  TempServerDir dir("llm:\n  provider: openai\n  api_key: sk-x\n  base_url: " + vendor.fake.baseUrl() +
                    "\nsandbox:\n  workspace_dir: ws\n");
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  WsTestClient a, b;
  ASSERT_TRUE(a.connect(dir.port()));
  ASSERT_TRUE(b.connect(dir.port()));
  // Only b joins explicitly; a just sends its chat to the room and is expected to get the reply
  // too.
  ASSERT_TRUE(b.sendText(R"({"type":"join","room":"p1"})"));
  ASSERT_TRUE(b.sendText(R"({"type":"ping","seq":1})"));
  ASSERT_TRUE(b.receiveText());  // the pong: b is in the room

  ASSERT_TRUE(a.sendText(R"({"type":"chat","room":"p1","content":"你好","seq":3})"));
  for (WsTestClient* member : {&a, &b}) {
    const auto reply = nextAiReply(*member);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["from"], "协调者");
    // The id is built from the message's own seq: 3 gives "ai-3".
    EXPECT_EQ((*reply)["id"], "ai-3");
    EXPECT_EQ((*reply)["seq"], 3);
    EXPECT_EQ((*reply)["content"], "reply to 你好");
    EXPECT_EQ((*reply)["payload"], (nlohmann::json{{"content", "reply to 你好"}}));
  }
  const auto first = nlohmann::json::parse(vendor.fake.requests().at(0).body);
  // The configuration sets no default_model, so this is the model the server falls back to.
  EXPECT_EQ(first["model"], "MiniMax-M2.7");
  EXPECT_EQ(first["temperature"], 0.7);
  EXPECT_EQ(first["max_tokens"], 2048);
  EXPECT_EQ(first["messages"][0],
            (nlohmann::json{{"role", "system"}, {"content", "你是一个友好的AI助手，随时准备帮助用户解决问题。"}}));

  // No seq is sent this time. The id must still start with "ai-" but may not be "ai-0", so a
  // missing seq is not treated as zero.
  ASSERT_TRUE(a.sendText(R"({"type":"chat","room":"p1","content":"fail"})"));
  const auto failed = nextAiReply(a);
  ASSERT_TRUE(failed);
  // A vendor failure reaches the room as an ordinary reply with an apology as its content, without
  // an errorCode in the payload.
  EXPECT_EQ((*failed)["content"], "抱歉，我现在无法处理您的请求。请检查LLM API配置是否正确，然后重试。");
  EXPECT_FALSE((*failed)["payload"].contains("errorCode"));
  EXPECT_TRUE((*failed)["id"].get<std::string>().starts_with("ai-"));
  EXPECT_NE((*failed)["id"], "ai-0");

  ASSERT_TRUE(a.sendText(R"({"type":"chat","room":"p1","content":"帮我做一个计算器","seq":5})"));
  const auto opened = nextAiReply(a);
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["content"], "【需求澄清】请确认以下几点：1. 样式");
  const auto asked = nlohmann::json::parse(vendor.fake.requests().back().body)["messages"];
  // Just the system prompt and the new message: the earlier chats in the room are not sent along.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0]["role"], "system");
  // Binary mode keeps line endings as they are, since the prompt is compared byte for byte.
  std::ifstream golden(goldenPath("requirement_prompt"), std::ios::binary);
  ASSERT_TRUE(golden) << goldenPath("requirement_prompt");
  const std::string prompt{std::istreambuf_iterator<char>(golden), std::istreambuf_iterator<char>()};
  EXPECT_EQ(asked[0]["content"].get<std::string>(), prompt);
  EXPECT_EQ(asked[1], (nlohmann::json{{"role", "user"}, {"content", "帮我做一个计算器"}}));
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace orbilune::testing
