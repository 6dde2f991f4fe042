// The console's controller against a scripted loopback server: the loading
// pass (no workspace, overlapping passes, tolerated 403/404), the single
// flight with its failure toast, the trend actions' bodies and refusals,
// the links it opens, and the two local files.
#include <QDir>
#include <QFile>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/core/providers.h"
#include "app/providers/app_providers.h"
#include "app/screens/social_ops_controller.h"
#include "app/screens/social_ops_screen.h"
#include "app/widgets/page_load.h"
#include "app/platform/clock.h"
#include "app/services/api_service.h"
#include "app/testing/loopback_fixture.h"
#include "app/testing/recording_desktop_shell.h"
#include "app/testing/wait.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using core::Json;

// Json has no text form in QTest: compare the two as JSON texts.
#define QCOMPARE_JSON(actual, expected) \
  QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))
using testing::RawRequest;
using testing::ScriptedReply;

namespace {

// Runs the real controller and API service against a loopback server whose replies each test
// scripts, and checks the state, the requests sent, the toasts and the stored files. A test
// usually prepares a Console, calls make, starts the controller and then turns the event loop
// until it is idle. The sign-in, the local files and the server script must be ready before start,
// because the first pass reads them. The clock is set by hand, so times in requests and files can
// be compared as exact text.
ScriptedReply answer(int status, QByteArray body) {
  ScriptedReply r;
  r.status = status;
  r.reason = status < 300 ? "OK" : "Error";
  r.body = std::move(body);
  return r;
}

// The query is cut off first and only the end of the path is compared, so tests can name a route
// without the part in front of it.
bool targets(const RawRequest& r, const char* tail) {
  return r.target.split('?').first().endsWith(tail);
}

// One console over its own client, files and clock.
struct Console {
  // Members are built in the order they are declared, and this order matters: the client takes the
  // server's address and the service takes the client. The controller comes after all it refers
  // to, so it is destroyed before them.
  testing::LoopbackFixture server;
  services::ApiService api{[] {}, services::ApiOptions{.baseUrl = server.baseUrl(), .timeout = 5s}};
  services::AuthState auth{.token = "t", .user = std::nullopt, .workspace = models::WorkspaceSummary{"w1", "W", "s"}};
  // The service asks for the sign-in through a function, so a change a test makes to auth is seen
  // at the next call.
  services::SaaSService saas{api, [this] { return auth; }};
  testing::RecordingDesktopShell shell;
  QTemporaryDir dir;
  // The 125 milliseconds are there to show up in the expected texts, so a format that drops them
  // would fail.
  QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(9, 30, 0, 125));
  platform::SettableClock clock{now};
  std::unique_ptr<screens::SocialOpsController> controller;
  std::vector<std::pair<QString, bool>> toasts;

  Console() {
    // Every route answers with empty data unless a test says otherwise.
    server.reply(200, "OK", "{}");
  }
  // Building the controller is a step of its own, so a test can first change the workspace, write
  // a file or script the server. It does not start the controller.
  screens::SocialOpsController& make() {
    controller = std::make_unique<screens::SocialOpsController>(screens::SocialOpsDeps{
        .saas = saas,
        .auth = [this] { return auth; },
        .shell = shell,
        .files = services::ConsoleFileStore(dir.path()),
        .clock = clock,
    });
    // Toasts are kept in order with their error flag, so tests can check both how many came and of
    // which kind.
    QObject::connect(controller.get(), &screens::SocialOpsController::toast,
                     [this](const QString& text, bool error) { toasts.emplace_back(text, error); });
    return *controller;
  }
  const screens::SocialOpsState& state() const { return controller->state(); }
  // Loading covers a pass over the routes and busy covers a single action. Waiting for both to end
  // is what lets a test read a settled state.
  bool idle() const { return !state().loading && !state().busy; }
  int count(const char* tail) const {
    int n = 0;
    for (const RawRequest& r : server.requests()) n += targets(r, tail) ? 1 : 0;
    return n;
  }
  // The first matching request wins, so a later one to the same route is not seen. Without a match
  // the result is a JSON null.
  Json bodyOf(const char* tail) const {
    for (const RawRequest& r : server.requests()) {
      if (targets(r, tail)) return Json::parse(r.body.toStdString());
    }
    return nullptr;
  }
  // A missing file reads as empty bytes, and the tests use that to show that nothing was saved.
  QByteArray file(const QString& name) const {
    QFile f(QDir(dir.path()).filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

}  // namespace

class SocialOpsControllerTest : public QObject {
  Q_OBJECT

 private slots:
  void withoutAWorkspaceTheErrorShowsAndNothingIsSent() {
    Console c;
    c.auth.workspace.reset();
    c.make().start();
    QCOMPARE(c.state().error.value_or(""), QString("当前没有可用工作区，请先完成登录。"));
    QVERIFY(!c.state().loading);
    // A request sent by mistake would reach the server only after some turns of the event loop, so
    // the check for none has to wait.
    testing::settle();
    QVERIFY(c.server.requests().empty());

    // The screen over it shows the error view, and nothing is sent either.
    core::AppProviders providers;
    // The address is copied into the factory, which then does not depend on the server object when
    // it runs later.
    const QString url = c.server.baseUrl();
    providers.overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
    });
    providers.overrideWith(providers::desktopShellProvider,
                           [](core::ProviderRef&) { return std::make_unique<testing::RecordingDesktopShell>(); });
    // This is a static setting, so it applies beyond this one screen, and it is switched off
    // before the screen is built.
    screens::ConsoleBackground::setAnimated(false);
    screens::SocialOpsScreen screen(providers, navigation::PageNavigation{}, "/social-ops?view=data");
    QCOMPARE(screen.shownLayer(), 1);
    QCOMPARE(screen.errorText(), QString("当前没有可用工作区，请先完成登录。"));
    // "loaded" comes once the first panels are laid out, a few turns on.
    QVERIFY(testing::spinUntil([&] { return widgets::PageLoad::of(&screen)->isLoaded(); }));
    testing::settle();
    QVERIFY(c.server.requests().empty());
  }

  void aPassReadsNineRoutesAndToleratesDeniedOnes() {
    Console c;
    c.server.replyWith([](const RawRequest& r) {
      if (targets(r, "/agent-roles")) return answer(404, R"({"error":"no"})");
      if (targets(r, "/summary")) return answer(403, R"({"error":"denied"})");
      if (targets(r, "/publish-jobs")) return answer(200, R"({"data":[{"id":"j1"},3,{"id":"j2"}]})");
      if (targets(r, "/distribution")) return answer(200, R"({"data":{"source_status":{"configured":true}}})");
      return answer(200, "{}");
    });
    c.make().start();
    QVERIFY(testing::spinUntil([&] { return c.idle(); }));
    QVERIFY(!c.state().error);
    // The number is exact, so a route added to the pass has to be added here too. The two denied
    // routes count as well, since they were asked.
    QCOMPARE(c.server.requests().size(), size_t(9));
    QCOMPARE(c.state().publishJobs.size(), size_t(2));  // the number among the objects is dropped
    QVERIFY(c.state().trendSourceConfigured());
    // The denied summary leaves an empty object in the state and not an error or a null.
    QCOMPARE_JSON(c.state().summary, Json::object());
    // The copywriting route's task type is a real query, not part of the path.
    bool routeQuery = false;
    for (const RawRequest& r : c.server.requests()) routeQuery |= r.target.endsWith("/model-routes?task_type=copywriting");
    QVERIFY(routeQuery);
  }

  void anyOtherFailureShowsTheErrorAndKeepsTheFields() {
    Console c;
    c.server.reply(200, "OK", R"({"data":[{"id":"j1"}]})");
    c.server.replyWith([](const RawRequest& r) {
      if (targets(r, "/publish-jobs")) return answer(200, R"({"data":[{"id":"j1"}]})");
      return answer(200, "{}");
    });
    c.make().start();
    QVERIFY(testing::spinUntil([&] { return c.idle(); }));
    // In the second pass one route fails and the publish jobs would come back empty.
    c.server.replyWith([](const RawRequest& r) {
      if (targets(r, "/agent-roles")) return answer(500, R"({"error":"boom"})");
      return answer(200, "{}");
    });
    c.controller->load();
    QVERIFY(testing::spinUntil([&] { return c.idle(); }));
    QVERIFY(c.state().error.value_or("").contains("500"));
    // The job from the first pass is still there, so a failed pass does not write the replies that
    // did succeed over the old fields.
    QCOMPARE(c.state().publishJobs.size(), size_t(1));
    QCOMPARE(screens::friendlyError(QString("HTTP 401 Unauthorized")), QString("登录状态已失效，请重新使用官网账号登录。"));
  }

  void overlappingPassesEndWithTheNewest_data() {
    QTest::addColumn<int>("firstStatus");
    QTest::newRow("the older pass ends later with data") << 200;
    QTest::newRow("the older pass ends later with a failure") << 500;
  }
  // The two rows differ only in how the slow first pass ends. In both, the state must belong to
  // the second pass.
  void overlappingPassesEndWithTheNewest() {
    QFETCH(int, firstStatus);
    Console c;
    int summaries = 0;
    c.server.replyWith([&](const RawRequest& r) {
      if (!targets(r, "/summary")) return answer(200, "{}");
      ScriptedReply reply = answer(firstStatus, R"({"data":{"pass":1}})");
      // The first summary request is held back for 400 ms, so the older pass finishes after the
      // newer one.
      if (++summaries == 1) {
        reply.delay = 400ms;
        return reply;
      }
      return answer(200, R"({"data":{"pass":2}})");
    });
    auto& controller = c.make();
    const auto first = controller.load();
    // The second pass may start only when the first one's summary has reached the server.
    // Otherwise the delayed reply could go to the wrong pass.
    QVERIFY(testing::spinUntil([&] { return summaries == 1; }));
    const auto second = controller.load();
    // Waiting for both futures makes sure the late reply was really handled before the state is
    // read.
    QVERIFY(testing::spinUntil([&] { return first.isDone() && second.isDone(); }));
    testing::settle();
    QCOMPARE_JSON(c.state().summary["pass"], Json(2));
    // In the 500 row this shows that the failure of an outdated pass is dropped along with its
    // data.
    QVERIFY(!c.state().error);
    QVERIFY(!c.state().loading);
  }

  void aFailedGenerationToastsOnceAndASecondActionIsDropped() {
    Console c;
    c.server.replyWith([](const RawRequest& r) {
      if (targets(r, "/generate-content")) {
        ScriptedReply reply = answer(500, R"({"error":"model down"})");
        // The delay keeps the first action under way while the next two are asked for.
        reply.delay = 200ms;
        return reply;
      }
      return answer(200, "{}");
    });
    auto& controller = c.make();
    controller.start();
    QVERIFY(testing::spinUntil([&] { return c.idle(); }));
    const Json trend{{"id", "t1"}, {"title", "咖啡"}};
    controller.generateFromTrend(trend, "article");
    // The flag is up as soon as the call returns, before any reply. That is what turns the next
    // calls away.
    QVERIFY(c.state().busy);
    controller.generateFromTrend(trend, "article");
    controller.approvePublish(Json{{"id", "j1"}});
    QVERIFY(testing::spinUntil([&] { return !c.state().busy; }));
    testing::settle();
    QCOMPARE(c.count("/generate-content"), 1);
    QCOMPARE(c.count("/publish-jobs/j1"), 0);
    // The one toast belongs to the failed request. The dropped actions report nothing to the user.
    QCOMPARE(c.toasts.size(), size_t(1));
    QVERIFY(c.toasts[0].second);
    QVERIFY(c.toasts[0].first.contains("500"));
  }

  void generationBodiesFallBack() {
    Console c;
    auto& controller = c.make();
    controller.start();
    QVERIFY(testing::spinUntil([&] { return c.idle(); }));
    // The trend has no brand, account or platform, so the body shows the fallbacks: two empty ids
    // and douyin.
    controller.generateFromTrend(Json{{"id", "t1"}, {"title", "咖啡"}}, "article");
    QVERIFY(testing::spinUntil([&] { return c.idle() && !c.toasts.empty(); }));
    // The whole text is compared, so the order of the keys counts too. The clock stands at
    // 09:30:00.125 local time, and the schedule is one hour later, 10:30:00.125, written in UTC.
    QCOMPARE(c.bodyOf("/t1/generate-content").dump(),
             std::string(R"({"brand_id":"","account_id":"","platform":"douyin","content_type":"article",)"
                         R"("direction":"围绕账号定位生成可直接进入审核发布流的内容。",)"
                         R"("scheduled_at":")") +
                 c.now.addSecs(3600).toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzzZ").toStdString() + "\"}");
    QCOMPARE(c.toasts.back().first, QString("图文草稿已生成。"));
    // The id is a number and there is no title. The request must carry the id as the text "7" and
    // a stock topic.
    controller.generateFromTrend(Json{{"id", 7}}, "short_video");
    QVERIFY(testing::spinUntil([&] { return c.idle() && c.toasts.size() == 2; }));
    const Json video = c.bodyOf("/video-factory");
    QCOMPARE_JSON(video["trend_id"], Json("7"));
    QCOMPARE_JSON(video["topic"], Json("热点视频"));
    QCOMPARE_JSON(video["platform"], Json("douyin"));
    QCOMPARE_JSON(video["duration_seconds"], Json(45));
    QCOMPARE(c.toasts.back().first, QString("一体化视频任务已生成，脚本/分镜/字幕/合成计划已进入审核。"));
    // The title counts even when empty.
    const auto body = screens::videoFactoryRequestFor(Json{{"title", ""}, {"keyword", "k"}}, "", "", c.now);
    // The fallback to the keyword k applies to a missing title, not to one that is present and
    // empty.
    QCOMPARE(body.topic, QString(""));
  }

  void aRefusedRefreshToastsTheServersText() {
    Console c;
    c.server.replyWith([](const RawRequest& r) {
      if (targets(r, "/trends/refresh")) return answer(400, R"({"error":"feed refused"})");
      return answer(200, "{}");
    });
    auto& controller = c.make();
    controller.start();
    QVERIFY(testing::spinUntil([&] { return c.idle(); }));
    // The empty optional means no answer yet, so the wait below can tell an unfinished call from
    // one that ended in false.
    std::optional<bool> ok;
    controller.refreshTrendsCore().then([&](const auto& o) { ok = o && *o; });
    QVERIFY(testing::spinUntil([&] { return ok.has_value(); }));
    QVERIFY(!*ok);
    // The toast is the server's own text and nothing else, while a failed generation shows the
    // status code.
    QCOMPARE(c.toasts.back(), std::make_pair(QString("feed refused"), true));
    // No filter file was written for this console, so the body shows the default filters: three
    // platforms, 18 entries and all categories.
    QCOMPARE(c.bodyOf("/trends/refresh").dump(),
             std::string(R"({"platforms":["douyin","kuaishou","xiaohongshu"],"limit":18,"category":"all"})"));
  }

  // The rows pair a link with the shell's answer and the toast to expect. An empty toast text
  // means that none may appear.
  void trendLinksOpenOnlyOnTheWeb_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("shellAnswers");
    QTest::addColumn<QString>("toast");
    QTest::newRow("spaces") << "  " << true << "这个热点还没有可打开的链接。";
    QTest::newRow("a local file") << "file:///etc/passwd" << true << "热点链接格式不正确。";
    QTest::newRow("a custom handler") << "javascript:alert(1)" << true << "热点链接格式不正确。";
    // The scheme is right but there is no host, so the scheme alone is not enough to pass.
    QTest::newRow("no host") << "https://" << true << "热点链接格式不正确。";
    QTest::newRow("the web") << " https://example.com/t?id=1 " << true << "";
    // This link is well formed and is handed to the shell. The toast comes from the shell's
    // refusal, not from checking the link.
    QTest::newRow("nothing opened") << "http://example.com" << false << "未能打开热点链接。";
  }
  void trendLinksOpenOnlyOnTheWeb() {
    QFETCH(QString, url);
    QFETCH(bool, shellAnswers);
    QFETCH(QString, toast);
    Console c;
    c.shell.answer = shellAnswers;
    c.make().openTrendUrl(url);
    const bool web = url.trimmed().startsWith("http") && url.trimmed() != "https://";
    QCOMPARE(c.shell.urls.size(), web ? 1 : 0);
    QCOMPARE(c.toasts.empty() ? QString() : c.toasts.front().first, toast);
    // Every toast in this table is an error.
    if (!toast.isEmpty()) QVERIFY(c.toasts.front().second);
  }

  void theStoredFiltersShapeTheFirstPassAndTheLastPlatformStays() {
    Console c;
    // The file name carries the workspace id, so filters are kept apart per workspace.
    QFile f(QDir(c.dir.path()).filePath("social_ops_trends_w1.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(R"({"platforms":["weibo"],"category":"news","limit":30})");
    // Closing writes the buffered bytes out before the controller reads the file.
    f.close();
    auto& controller = c.make();
    controller.start();
    QVERIFY(testing::spinUntil([&] { return c.idle(); }));
    bool filtered = false;
    for (const RawRequest& r : c.server.requests()) {
      // The stored filters must already be in the first pass, not just in a later refresh.
      filtered |= r.target.endsWith("/trends?platforms=weibo&category=news&limit=30");
    }
    QVERIFY(filtered);
    const QByteArray before = c.file("social_ops_trends_w1.json");
    // weibo is the only platform left, so switching it off would empty the list. The change is
    // refused with an error toast, and neither the state nor the file moves.
    controller.toggleTrendPlatform("weibo");
    QCOMPARE(c.toasts.back(), std::make_pair(QString("至少保留一个热点渠道。"), true));
    QCOMPARE(c.state().trendConfig.platforms, QStringList{"weibo"});
    QCOMPARE(c.file("social_ops_trends_w1.json"), before);
    // A platform switched on goes to the end of the list, so the file then reads weibo, douyin.
    controller.toggleTrendPlatform("douyin");
    controller.selectTrendCategory("all");
    controller.setTrendLimit(12);
    // The file is read straight after the three changes with no wait, so saving happens within the
    // calls.
    QCOMPARE(c.file("social_ops_trends_w1.json"),
             QByteArray(R"({"platforms":["weibo","douyin"],"category":"all","limit":12})"));
  }

  void chatChangesAreWrittenWholeAndRestored() {
    Console c;
    // The slash in the id becomes an underscore in the file name. Left as it is, it would point
    // into a subdirectory.
    c.auth.workspace->id = "a/b";
    auto& controller = c.make();
    controller.start();
    // An unknown session id is ignored and creates no file.
    controller.selectChatSession("nowhere");
    QVERIFY(c.file("social_ops_chats_a_b.json").isEmpty());
    // The command mentions 抖音, and that moves the console to the douyin session.
    controller.ensureChatSessionForCommand("生成3条抖音视频脚本");
    QCOMPARE(c.state().activeChatSessionId, QString("douyin"));
    QVERIFY(c.file("social_ops_chats_a_b.json").isEmpty());  // switching alone saves nothing
    controller.appendMessage(screens::OpsChatRole::user, "生成3条抖音视频脚本");
    // One second passes between the messages, so their times differ, and the session's updated_at
    // must equal the time of the later one, 09:30:01.125.
    c.clock.advance(1000);
    controller.appendMessage(screens::OpsChatRole::status, "已完成");
    QCOMPARE(c.state().chatMessages.size(), 2);

    const QByteArray stored = c.file("social_ops_chats_a_b.json");
    const std::string douyin =
        R"({"id":"douyin","title":"抖音运营","scope":"短视频","updated_at":"2026-05-01T09:30:01.125","messages":[)"
        R"({"role":"user","text":"生成3条抖音视频脚本","created_at":"2026-05-01T09:30:00.125"},)"
        R"({"role":"status","text":"已完成","created_at":"2026-05-01T09:30:01.125"}]})";
    // The whole set of sessions is written, not just the active one, and general comes first
    // although douyin is active.
    QVERIFY(stored.startsWith(R"({"active_session_id":"douyin","sessions":[{"id":"general",)"));
    QVERIFY(stored.contains(QByteArray::fromStdString(douyin)));
    // Compact: written again from its own parse, it is the same bytes.
    QCOMPARE(QByteArray::fromStdString(Json::parse(stored.toStdString()).dump()), stored);

    Console again;
    again.auth.workspace->id = "a/b";
    // The second console has a directory of its own, so the copy is its only link to the first and
    // must be there before start.
    QFile::copy(QDir(c.dir.path()).filePath("social_ops_chats_a_b.json"),
                QDir(again.dir.path()).filePath("social_ops_chats_a_b.json"));
    again.make().start();
    // The state is read directly after start without waiting, so restoring the chats does not
    // depend on the server's replies.
    QCOMPARE(again.state().activeChatSessionId, QString("douyin"));
    QCOMPARE(again.state().chatSessions, c.state().chatSessions);
    QCOMPARE(again.state().chatMessages, c.state().chatMessages);
  }
};

QTEST_MAIN(SocialOpsControllerTest)
#include "social_ops_controller_test.moc"
