// Project rooms at /ws of the real binary: the handshake and its refusals,
// the relay between members, history on join, and shutdown with clients on.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/dead_end_port.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"
#include "tests/harness/ws_test_client.h"

namespace orbilune::testing {
namespace {

// Chat frames with content get the coordinator's reply: its vendor is a
// loopback port held refused for the whole run, so these tests never reach outside.
std::string noVendor() {
  static const DeadEndPort vendor;
  return "llm:\n  base_url: " + vendor.url("/v1") + "\n";
}

bool isAiReply(const std::string& frame) { return frame.find(R"("type":"ai_reply")") != std::string::npos; }

// Every frame before the pong to a ping sent now, the dialogue's replies left out.
std::vector<std::string> framesUntilPong(WsTestClient& c) {
  EXPECT_TRUE(c.sendText(R"({"type":"ping","seq":99})"));
  std::vector<std::string> before;
  while (auto frame = c.receiveText()) {
    if (frame->find(R"("type":"pong")") != std::string::npos && frame->find(R"("seq":99)") != std::string::npos) {
      return before;
    }
    if (!isAiReply(*frame)) before.push_back(std::move(*frame));
  }
  ADD_FAILURE() << "no pong";
  return before;
}

std::vector<std::string> join(WsTestClient& c, const std::string& room) {
  EXPECT_TRUE(c.sendText(R"({"type":"join","room":")" + room + R"("})"));
  return framesUntilPong(c);
}

TEST(WebSocketE2E, HandshakeIsRefusedWithoutTheUpgradeAndAcceptedWithIt) {
  TempServerDir dir(noVendor());
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  EXPECT_TRUE(server.waitForMessage("websocket server initialized"));

  for (const HeaderList& headers : {HeaderList{}, HeaderList{{"Upgrade", "h2c"}}}) {
    const ProbeReply r = server.probe().get("/ws", headers);
    EXPECT_EQ(r.status, 400) << r.error;
    EXPECT_EQ(r.body, R"({"message":"expected websocket upgrade"})");
  }
  // The Upgrade token in another case, without Connection: upgrade: no handshake either.
  const ProbeReply halfAsked = server.probe().get("/ws", {{"Upgrade", "WebSocket"}});
  EXPECT_EQ(halfAsked.status, 400) << halfAsked.error;
  EXPECT_EQ(halfAsked.body, R"({"message":"Bad Request"})");
  EXPECT_TRUE(server.waitForMessage("WS Handle: missing upgrade header"));

  // The token is case-insensitive (RFC 6455 4.2.1).
  for (const char* upgrade : {"websocket", "WebSocket", "WEBSOCKET"}) {
    WsTestClient ws;
    EXPECT_TRUE(ws.connect(dir.port(), "/ws", {.headers = {{"Upgrade", upgrade}}})) << upgrade;
    EXPECT_EQ(ws.handshakeStatus(), 101) << upgrade;
  }
  EXPECT_EQ(server.stop(), 0);
}

TEST(WebSocketE2E, MembersGetEachOthersFramesAndTheHistory) {
  TempServerDir dir(noVendor());
  ServerProcess server(dir);
  ASSERT_TRUE(server.start());
  WsTestClient a, b, c;
  ASSERT_TRUE(a.connect(dir.port()));
  ASSERT_TRUE(b.connect(dir.port()));
  ASSERT_TRUE(c.connect(dir.port()));
  join(a, "p1");
  join(b, "p1");

  const std::string frame = R"({"type":"chat","room":"p1","content":"hi","sender_type":"user","x":1})";
  ASSERT_TRUE(a.sendText(frame));
  std::optional<std::string> atB;
  do atB = b.receiveText();
  while (atB && isAiReply(*atB));
  EXPECT_EQ(atB, frame);
  EXPECT_EQ(framesUntilPong(a), std::vector<std::string>{});
  EXPECT_EQ(join(c, "p1"), std::vector<std::string>{frame});

  // Shutdown with clients connected still ends cleanly, and drops them.
  EXPECT_EQ(server.stop(), 0);
  EXPECT_TRUE(a.waitClosed());
  EXPECT_TRUE(c.waitClosed());
}

TEST(WebSocketE2E, OriginsFollowTheAllowedList) {
  struct Case {
    std::string yaml;
    std::optional<std::string> origin;
    int status;
  };
  const std::string listed = "server:\n  allowed_origins: [\"http://app.local\"]\n";
  const Case cases[] = {
      {listed, "http://APP.local", 403},
      {listed, std::nullopt, 101},
      {"", "https://evil.example", 403},
      {"", "http://localhost.evil.example", 403},
      {"", "http://localhost:5173", 101},
  };
  for (const Case& c : cases) {
    TempServerDir dir(noVendor() + c.yaml);
    ServerProcess server(dir);
    ASSERT_TRUE(server.start());
    WsTestClient ws;
    const std::string name = c.origin.value_or("(no origin)");
    EXPECT_EQ(ws.connect(dir.port(), "/ws", {.origin = c.origin}), c.status == 101) << name;
    EXPECT_EQ(ws.handshakeStatus(), c.status) << name;
    if (c.status == 403) {
      const auto line = server.waitForMessage("WebSocket origin rejected");
      ASSERT_TRUE(line) << name;
      EXPECT_EQ(line->level(), "warn");
      EXPECT_EQ(line->field("origin"), c.origin);
    }
    EXPECT_EQ(server.stop(), 0) << name;
  }
}

// /ws judges an Origin by the rule of the HTTP routes: each origin gets one
// verdict on both.
TEST(WebSocketE2E, OriginsGetTheVerdictOfTheHttpRoutes) {
  struct Case {
    std::optional<std::string> origin;
    bool admitted;
  };
  const std::string listed = "server:\n  allowed_origins: [\"http://app.local\"]\n";
  const std::vector<std::pair<std::string, std::vector<Case>>> configs = {
      {"",
       {{"http://localhost.", true},
        {"http://127.0.0.2", true},
        {"http://[::ffff:127.0.0.1]", true},
        {"HTTP://LOCALHOST", true},
        {"http://localhost:5173", true},
        {std::nullopt, true},
        {"", false},
        {"null", false},
        {"https://evil.example", false},
        {"http://localhost.evil.example", false},
        {"http://localhost/app", false}}},
      {listed, {{"http://app.local", true}, {"http://localhost:5173", true}, {"http://APP.local", false}}},
  };
  for (const auto& [yaml, cases] : configs) {
    TempServerDir dir(noVendor() + yaml);
    ServerProcess server(dir);
    ASSERT_TRUE(server.start());
    for (const Case& c : cases) {
      const std::string name = c.origin.value_or("(no origin)");
      HeaderList headers;
      if (c.origin) headers.push_back({"Origin", *c.origin});
      const ProbeReply http = server.probe().get("/health", headers);
      EXPECT_EQ(http.status, c.admitted ? 200 : 403) << name << " " << http.error;
      WsTestClient ws;
      EXPECT_EQ(static_cast<bool>(ws.connect(dir.port(), "/ws", {.origin = c.origin})), c.admitted) << name;
      EXPECT_EQ(ws.handshakeStatus(), c.admitted ? 101 : 403) << name;
    }
    EXPECT_EQ(server.stop(), 0);
  }
}

}  // namespace
}  // namespace orbilune::testing
