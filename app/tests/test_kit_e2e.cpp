// The test kit itself: the program's home, a server that reaches nothing
// outside the machine, the scoped time zone, and signIn.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/providers/app_providers.h"
#include "app/services/websocket_service.h"
#include "app/testing/kit_home.h"
#include "app/testing/wait.h"
#include "app/tests/live_app_test.h"
#include "pkg/platform/endpoints.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;

class TestKit : public LiveAppTest {};

TEST_F(TestKit, TheProgramRunsInAHomeOfItsOwn) {
  const QString kit = testing::kitHomePath();
  ASSERT_FALSE(kit.isEmpty());
  EXPECT_EQ(qgetenv("HOME"), kit.toUtf8());
  EXPECT_EQ(QDir::homePath(), kit);
  EXPECT_TRUE(qgetenv("XDG_CONFIG_HOME").startsWith(kit.toUtf8() + "/"));
  EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation).startsWith(kit + "/"));
  EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::CacheLocation).startsWith(kit + "/"));
}

TEST_F(TestKit, EveryOutsideEndpointIsADeadEndAndAChatGetsTheModelErrorText) {
  // The server logs each replaced endpoint once at start-up.
  std::set<std::string> deadEnds;
  for (const auto& line : server_.logLines()) {
    if (line.message() != "outside endpoint replaced by the environment") continue;
    if (line.field("url") == deadEnd_.url()) deadEnds.insert(line.field("endpoint").value_or(""));
  }
  for (const orbilune::platform::EndpointInfo& e : orbilune::platform::endpointTable()) {
    EXPECT_TRUE(deadEnds.contains(std::string(e.name))) << e.name;
  }

  // A model with a key and no address of its own goes to its vendor's
  // built-in host, here the dead end: the room answers with the error text.
  ASSERT_TRUE(restartWith("llm:\n  provider: openai\n  api_key: sk-x\n  default_model: m\n"));
  QTemporaryDir logs;
  services::WebSocketTiming quickPing;
  quickPing.heartbeat = 200ms;
  services::WebSocketService ws(services::WebSocketOptions{QStringLiteral("ws://127.0.0.1:%1/ws").arg(server_.port()),
                                                           logs.filePath("ws.log"), quickPing});
  std::vector<Json> replies;
  ws.subscribe("kit", [&](const Json& f) {
    if (f.value("type", "") == "ai_reply") replies.push_back(f);
  });
  ws.connect();
  ASSERT_TRUE(testing::spinUntil([&] { return ws.status() == services::ConnectionStatus::connected; }, 10s));
  // The join is handled before the chat once a ping has gone round.
  ASSERT_TRUE(testing::spinUntil([&] {
    QFile log(ws.logPath());
    return log.open(QIODevice::ReadOnly) && log.readAll().contains("PONG received");
  }));
  ws.send(Json{{"id", "m1"}, {"type", "chat"}, {"content", "你好"}, {"sender_type", "user"}}, QString("kit"));
  ASSERT_TRUE(testing::spinUntil([&] { return !replies.empty(); }, 30s)) << "no reply in the room";
  EXPECT_NE(replies.front().value("content", "").find("请检查LLM API配置"), std::string::npos)
      << replies.front().dump();
}

class TestKitInShanghai : public LiveAppTest {
 protected:
  void SetUp() override {
    timeZone_ = "Asia/Shanghai";
    LiveAppTest::SetUp();
  }
};

TEST_F(TestKitInShanghai, LocalTimesFollowTheTestsTimeZone) {
  EXPECT_EQ(qgetenv("TZ"), QByteArray("Asia/Shanghai"));
  EXPECT_EQ(QDateTime::fromSecsSinceEpoch(0).offsetFromUtc(), 8 * 3600);
  EXPECT_EQ(server_.options().env.at("TZ"), "Asia/Shanghai");
}

TEST_F(TestKit, SignInTwiceGivesTwoMembersOfTwoWorkspaces) {
  const SignedInMember a = signIn("a");
  const SignedInMember b = signIn("b");
  for (const SignedInMember& m : {a, b}) {
    EXPECT_FALSE(m.token.isEmpty());
    EXPECT_FALSE(m.userId.isEmpty());
    EXPECT_FALSE(m.workspaceId.isEmpty());
  }
  EXPECT_NE(a.token, b.token);
  EXPECT_NE(a.userId, b.userId);
  EXPECT_NE(a.workspaceId, b.workspaceId);

  // The app now holds b's session, and b sees only b's workspace.
  EXPECT_EQ(providers_.read(providers::authProvider).state().token, b.token);
  std::optional<services::SaaSCall<std::vector<models::WorkspaceSummary>>::Outcome> listed;
  providers_.read(providers::saasServiceProvider).listWorkspaces().then([&](const auto& o) { listed = o; });
  ASSERT_TRUE(testing::spinUntil([&] { return listed.has_value(); }, 20s));
  ASSERT_TRUE(*listed) << (*listed).error().text().toStdString();
  std::vector<QString> ids;
  for (const auto& w : **listed) ids.push_back(w.id);
  EXPECT_EQ(ids, std::vector<QString>{b.workspaceId});
}

}  // namespace
}  // namespace orbilune::app
