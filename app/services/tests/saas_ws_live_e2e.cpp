// The workspace client and the hub client against the real orbilune-server:
// sign-up, sign-in and the workspace fallback; two hub clients in one room;
// the back-off when the server goes away and the reconnect when it returns.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/core/app_config.h"
#include "app/providers/app_providers.h"
#include "app/services/tests/live_server_test.h"
#include "app/testing/wait.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;
using core::Json;
using services::ConnectionStatus;
using services::SaaSCall;
using services::WebSocketService;

// Two layers of result: an empty optional means no answer within 20 seconds, and a filled one
// holds the call's own success or failure. The tests check both before they read the value with a
// double dereference.
template <class T>
std::optional<typename SaaSCall<T>::Outcome> await(const SaaSCall<T>& call) {
  std::optional<typename SaaSCall<T>::Outcome> got;
  call.then([&](const auto& o) { got = o; });
  if (!testing::spinUntil([&] { return got.has_value(); }, 20s)) return std::nullopt;
  return got;
}

// A hub client whose debug log stays in the test's own directory.
struct HubClient {
  HubClient(const QString& url, services::WebSocketTiming timing = {})
      : ws(services::WebSocketOptions{url, dir.filePath("ws_debug.log"), timing}) {}
  // Reads the whole log anew at each call and strips the leading time, so "[9:5:07] STREAM DONE"
  // becomes "STREAM DONE" and lines can be compared exactly. A log that cannot be opened gives an
  // empty list.
  QStringList messages() const {
    QFile f(ws.logPath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression stamp(R"(^\[\d{1,2}:\d{1,2}:\d{1,2}\] )");
    QStringList out;
    for (const QString& l : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
      out.push_back(QString(l).remove(stamp));
    }
    return out;
  }
  // One entry for each planned reconnect, in the order they were logged.
  QStringList reconnects() const { return messages().filter("_scheduleReconnect"); }
  bool connected(std::chrono::milliseconds limit = 5s) {
    return testing::spinUntil([&] { return ws.status() == ConnectionStatus::connected; }, limit);
  }
  // Declared before the client: the log path is taken from it while the client is being built, and
  // the directory is removed only after the client is gone.
  QTemporaryDir dir;
  WebSocketService ws;
};

class LiveAccounts : public LiveServerTest {
 protected:
  // The port is known once the fixture's SetUp has started the server, so call this from a test
  // body.
  QString hubUrl() const { return QStringLiteral("ws://127.0.0.1:%1/ws").arg(server_.port()); }
  services::SaaSService& saas() { return providers_.read(providers::saasServiceProvider); }
  services::AuthNotifier& auth() { return providers_.read(providers::authProvider); }
};

TEST_F(LiveAccounts, SignInCompletesTheWorkspaceAndWorkspaceCallsUseIt) {
  auto& api = providers_.read(providers::apiServiceProvider);
  std::optional<services::ApiCall::Outcome> made;
  // Registers through the plain API client and only checks that it worked; the session used below
  // comes from the login.
  api.post("/api/saas/auth/register", Json{{"name", "Ann"}, {"email", "ann@x.io"}, {"password", "12345678"}})
      .then([&](const auto& o) { made = o; });
  ASSERT_TRUE(testing::spinUntil([&] { return made.has_value(); }, 20s));
  ASSERT_TRUE(*made) << made->error().text().toStdString();

  const auto login = await(saas().login({" Ann@X.io ", "12345678"}));
  ASSERT_TRUE(login && *login) << (login ? (*login).error().text().toStdString() : "no answer");
  const models::AuthSessionSummary session = **login;
  ASSERT_FALSE(session.token.isEmpty());
  ASSERT_FALSE(session.workspace.id.isEmpty());
  EXPECT_EQ(session.user.email, QString("ann@x.io"));

  // A login reply without a workspace is completed through /auth/me.
  models::AuthSessionSummary bare = session;
  // Without the workspace the session cannot be returned as it is, so the server has to be asked.
  // The padded token must come back trimmed.
  bare.workspace = {};
  bare.token = "  " + session.token + " ";
  const auto ensured = await(saas().ensureWorkspaceSession(bare));
  ASSERT_TRUE(ensured && *ensured);
  EXPECT_EQ((*ensured)->workspace.id, session.workspace.id);
  EXPECT_EQ((*ensured)->token, session.token);
  EXPECT_EQ(auth().state().token, QString());  // nothing stored yet

  // Workspace calls take the token and workspace from the stored state, so this must come before
  // the calls below.
  auth().setSession(**ensured);
  const auto workspaces = await(saas().listWorkspaces());
  ASSERT_TRUE(workspaces && *workspaces);
  ASSERT_FALSE((*workspaces)->empty());
  EXPECT_EQ((*workspaces)->front().id, session.workspace.id);

  const auto plans = await(saas().listContentPlans());
  ASSERT_TRUE(plans);
  // Only a 404 skips the rest; any other failure goes on to the next line and fails the test.
  if (!*plans && (*plans).error().request.status == 404) GTEST_SKIP() << "content plans are not served yet";
  ASSERT_TRUE(*plans) << (*plans).error().text().toStdString();
  EXPECT_TRUE((*plans)->empty());
}

// The console's reads, a video task made and reviewed, and an id holding
// "/" that reaches the server as one segment.
TEST_F(LiveAccounts, SocialOpsAndVideoTaskRoutesAnswerTheirMethods) {
  auto& api = providers_.read(providers::apiServiceProvider);
  std::optional<services::ApiCall::Outcome> made;
  api.post("/api/saas/auth/register", Json{{"name", "Bo"}, {"email", "bo@x.io"}, {"password", "12345678"}})
      .then([&](const auto& o) { made = o; });
  ASSERT_TRUE(testing::spinUntil([&] { return made.has_value(); }, 20s));
  const auto login = await(saas().login({"bo@x.io", "12345678"}));
  ASSERT_TRUE(login && *login);
  auth().setSession(**login);

  auto& s = saas();
  // Folds both layers of an outcome into one result with a label, so a failed check says which
  // call it was and whether it got no answer or an error.
  auto ok = [](const auto& outcome, const char* what) {
    if (!outcome) return ::testing::AssertionFailure() << what << ": no answer";
    if (!*outcome) return ::testing::AssertionFailure() << what << ": " << (*outcome).error().text().toStdString();
    return ::testing::AssertionSuccess();
  };
  const services::QueryParameters trendQuery{{"platforms", "douyin,kuaishou"}, {"limit", "18"}};
  // These reads use EXPECT, so one failing route does not hide the others. The steps further down
  // use ASSERT where later ones depend on their result.
  EXPECT_TRUE(ok(await(s.getSocialOpsSummary()), "summary"));
  EXPECT_TRUE(ok(await(s.listTrends(trendQuery)), "trends"));
  EXPECT_TRUE(ok(await(s.getTrendDistribution(trendQuery)), "distribution"));
  EXPECT_TRUE(ok(await(s.getTrendConsole()), "console"));
  EXPECT_TRUE(ok(await(s.listPublishJobs()), "publish jobs"));
  EXPECT_TRUE(ok(await(s.listPlatformAccounts()), "accounts"));
  EXPECT_TRUE(ok(await(s.listAgentRoles()), "agent roles"));
  EXPECT_TRUE(ok(await(s.getAIAdvice()), "advice"));
  EXPECT_TRUE(ok(await(s.getModelRoutes("copywriting")), "model routes"));
  EXPECT_TRUE(ok(await(s.getSocialDataDesk()), "data desk"));

  services::AgentRoleInput role;
  role.name = "选题策划";
  const auto created = await(s.createAgentRole(role));
  ASSERT_TRUE(ok(created, "create role"));
  // Only the name was sent with a value, so "idle" is the status a new role starts with.
  EXPECT_EQ((**created).value("status", ""), "idle");
  role.duty = "找选题";
  const auto changed = await(s.updateAgentRole(QString::fromStdString((**created).value("id", "")), role));
  ASSERT_TRUE(ok(changed, "update role"));
  EXPECT_EQ((**changed).value("duty", ""), "找选题");

  services::VideoFactoryRequest video;
  video.topic = "测试视频";
  // One hour ahead of now, so the date is in the future when the server gets it.
  video.scheduledAt = QDateTime::currentDateTimeUtc().addSecs(3600);
  ASSERT_TRUE(ok(await(s.generateVideoFactory(video)), "video factory"));
  const auto tasks = await(s.listVideoTasks());
  ASSERT_TRUE(ok(tasks, "video tasks"));
  // The account is new and its server belongs to this test alone, so the one video made above is
  // the only task.
  ASSERT_EQ((**tasks).size(), 1u);
  const QString jobId = QString::fromStdString((**tasks).front().value("id", ""));
  const auto task = await(s.getVideoTask(jobId));
  ASSERT_TRUE(ok(task, "video task"));
  ASSERT_TRUE((**task)["stages"].is_array() && !(**task)["stages"].empty());
  // The stage name is taken from the server's own answer, so the review names a stage that this
  // task really has.
  const QString stage = QString::fromStdString((**task)["stages"][0].value("stage", ""));
  EXPECT_TRUE(ok(await(s.reviewVideoTaskStage(jobId, stage, "approved", "ok")), "review"));

  const auto slashed = await(s.getVideoTask(jobId + "/x"));
  ASSERT_TRUE(slashed && !*slashed);
  EXPECT_EQ((*slashed).error().request.status, 404);
  // The status alone would not tell an unknown route from an unknown task. This text shows that
  // the request reached the task lookup with the slash still inside the id.
  EXPECT_EQ((*slashed).error().request.body.value("error", ""), "video task not found");
}

// The hub address follows from the API address set in the fixture: same host and port, with the ws
// scheme and the /ws path. Reading the provider must not open a connection.
TEST_F(LiveAccounts, TheHubProviderPointsAtTheServerAndIsNotConnected) {
  auto& ws = providers_.read(providers::webSocketServiceProvider);
  EXPECT_EQ(ws.url(), QStringLiteral("ws://localhost:%1/ws").arg(server_.port()));
  EXPECT_EQ(ws.status(), ConnectionStatus::disconnected);
}

TEST_F(LiveAccounts, ChatInARoomReachesTheOtherClientsCallback) {
  // Only the first client gets the short heartbeat; it makes the ping round awaited below come
  // quickly.
  services::WebSocketTiming quickPing;
  quickPing.heartbeat = 200ms;
  HubClient a(hubUrl(), quickPing);
  HubClient b(hubUrl());
  std::vector<Json> got;
  // Subscribed before connecting, so the join has to be sent once the connection is open; the log
  // line checked below shows it.
  a.ws.subscribe("p1", [&](const Json& f) { got.push_back(f); });
  QElapsedTimer clock;
  clock.start();
  std::optional<ConnectionStatus> done;
  a.ws.connect().then([&](const auto& r) { done = *r; });
  ASSERT_TRUE(testing::spinUntil([&] { return done.has_value(); }));
  EXPECT_EQ(*done, ConnectionStatus::connected);
  // The clock starts before connect(), whose result must not be delivered earlier than 200 ms
  // after it.
  EXPECT_GE(clock.elapsed(), 200);
  EXPECT_TRUE(a.messages().contains(R"(SEND to room=null: {"type":"join","room":"p1"})"));
  b.ws.connect();
  ASSERT_TRUE(b.connected());
  // The hub's join is handled before the chat: wait for a ping round first.
  ASSERT_TRUE(testing::spinUntil([&] { return a.messages().contains("PONG received"); }));
  // This client has not subscribed to the room; it names it in the send, and the frame must arrive
  // carrying that room.
  b.ws.send(Json{{"id", "m1"}, {"type", "chat"}, {"content", "你好"}, {"sender_type", "user"}}, QString("p1"));
  ASSERT_TRUE(testing::spinUntil([&] {
    // Searched by id, since the callback may also get other frames.
    return std::any_of(got.begin(), got.end(), [](const Json& f) { return f.value("id", "") == "m1"; });
  }));
  // Answers to the heartbeat are the client's own business and must not reach a subscriber.
  for (const Json& f : got) EXPECT_NE(f.value("type", ""), "pong");
  const auto chat = std::find_if(got.begin(), got.end(), [](const Json& f) { return f.value("id", "") == "m1"; });
  EXPECT_EQ(chat->value("content", ""), "你好");
  EXPECT_EQ(chat->value("room", ""), "p1");
  EXPECT_TRUE(a.messages().contains("NOTIFY room=p1 type=chat"));
}

// Real time: the one run of the back-off against the clock.
TEST_F(LiveAccounts, KilledServerBacksOffAndARestartReconnects) {
  // Uses the default timing, so the waits below are real seconds.
  HubClient a(hubUrl());
  a.ws.subscribe("p1", [](const Json&) {});
  a.ws.connect();
  ASSERT_TRUE(a.connected());
  // The client keeps the address it was built with, so it can only find the server again on this
  // same port.
  const uint16_t port = server_.port();
  server_.stop(SIGKILL);
  // The drop plans the first wait of 2 s. The open that then fails counts twice and adds attempts
  // 2 and 3, so three entries are due well within the limit.
  ASSERT_TRUE(testing::spinUntil([&] { return a.reconnects().size() >= 3; }, 15s)) << a.messages().join('\n').toStdString();
  const QStringList m = a.messages();
  EXPECT_TRUE(m.contains("STREAM DONE"));
  // Only the first three are compared, as more may have been logged by now. The waits double: 2,
  // 4, 8 seconds.
  EXPECT_EQ(a.reconnects().mid(0, 3),
            (QStringList{"_scheduleReconnect in 0:00:02.000000, attempt=1",
                         "_scheduleReconnect in 0:00:04.000000, attempt=2",
                         "_scheduleReconnect in 0:00:08.000000, attempt=3"}));
  EXPECT_TRUE(m.filter("STREAM ERROR: ").size() >= 1);

  ASSERT_TRUE(server_.start());
  if (server_.port() != port) GTEST_SKIP() << "the port was taken while the server was down";
  // The limit must be longer than the 8 s wait that may still be running when the server returns.
  ASSERT_TRUE(a.connected(15s)) << a.messages().join('\n').toStdString();
  // A successful connection clears the count, so a later drop starts again from the shortest wait.
  EXPECT_EQ(a.ws.reconnectAttempt(), 0);
  // The room is joined again on the new connection.
  EXPECT_EQ(a.messages().filter(R"({"type":"join","room":"p1"})").size(), 2);
}

TEST_F(LiveAccounts, AStoppedServerBacksOffFourSixteenSixty) {
  server_.stop();
  services::WebSocketTiming scaled;
  // Shrinks the real waits while the log still prints the full seconds. Unscaled, the sixth entry
  // would come only after 4 + 16 = 20 seconds, beyond the 10 s limit below.
  scaled.reconnectUnit = 10ms;
  HubClient a(hubUrl(), scaled);
  a.ws.connect();
  ASSERT_TRUE(testing::spinUntil([&] { return a.reconnects().size() >= 6; }, 10s));
  const QStringList r = a.reconnects();
  // Waits of 4, 16 and 60 s: each failed open counts twice.
  EXPECT_EQ(r.at(1), QString("_scheduleReconnect in 0:00:04.000000, attempt=2"));
  // The second failed open brings attempts 3 and 4, and the later one gives the wait: 2 to the
  // power of 4 is 16.
  EXPECT_EQ(r.at(3), QString("_scheduleReconnect in 0:00:16.000000, attempt=4"));
  // Doubling would give 64 seconds at the sixth attempt; the wait is capped at one minute.
  EXPECT_EQ(r.at(5), QString("_scheduleReconnect in 0:01:00.000000, attempt=6"));
  // Each failed open logs an error and an end of stream, so the two counts must match.
  EXPECT_EQ(a.messages().filter("STREAM ERROR: ").size(), a.messages().filter("STREAM DONE").size());
}

}  // namespace
}  // namespace orbilune::app
