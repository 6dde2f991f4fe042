// The settings sections' flows through their controllers alone, over the
// real services and a loopback server: no widget is made.
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/files/export_folder.h"
#include "app/screens/persona_controller.h"
#include "app/screens/sandbox_paths_controller.h"
#include "app/screens/storage_controller.h"
#include "app/screens/update_check_controller.h"
#include "app/services/api_service.h"
#include "app/services/local_config_service.h"
#include "app/services/persona_service.h"
#include "app/services/storage_usage_service.h"
#include "app/services/update_service.h"
#include "app/testing/files.h"
#include "app/testing/loopback_fixture.h"
#include "app/testing/wait.h"

using namespace std::chrono_literals;
using namespace orbilune::app;
using screens::PersonaController;

namespace {
// One trait and three empty lists, marked as not custom: the tests can then see an entry removed,
// one added, and the mark change on saving.
QByteArray personaReply() {
  return R"({"data":{"name":"小舟","style":"稳","speech":"简洁","background":"b","traits":["细心"],"values":[],)"
         R"("strengths":[],"weaknesses":[]},"isCustom":false})";
}
}  // namespace

// Each test builds its service and then its controller on the stack, so the controller goes first
// and does not outlive the service it refers to. Replies are set before the step that asks for
// them.
class SettingsControllersTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::LoopbackFixture> server_;
  // Declared after server_ and reset before it, so the client is gone before the server it talks
  // to.
  std::unique_ptr<services::ApiService> api_;

 private slots:
  void init() {
    server_ = std::make_unique<testing::LoopbackFixture>();
    api_ = std::make_unique<services::ApiService>([] {}, services::ApiOptions{server_->baseUrl()});
  }
  void cleanup() {
    api_.reset();
    server_.reset();
  }

  void persona_LoadsEditsAndSavesWhole() {
    // Set before the controller is made, because making it already starts the load.
    server_->reply(200, "OK", personaReply());
    services::PersonaService service(*api_);
    PersonaController persona(service);
    QVERIFY(persona.state().loading);
    QVERIFY(testing::spinUntil([&] { return !persona.state().loading; }));
    QCOMPARE(persona.state().persona.texts[0], QString("小舟"));
    QCOMPARE(persona.state().persona.lists[PersonaController::Traits], QStringList{"细心"});
    // An entry of blanks is refused, and the next one is stored without the spaces around it; the
    // return value tells the two cases apart.
    QVERIFY(!persona.addEntry(PersonaController::Values, QStringLiteral("  ")));
    QVERIFY(persona.addEntry(PersonaController::Values, QStringLiteral(" 真诚 ")));
    QCOMPARE(persona.state().persona.lists[PersonaController::Values], QStringList{"真诚"});
    // The list holds one trait, so 0 is the one valid index.
    persona.removeEntry(PersonaController::Traits, 5);  // out of range: nothing
    persona.removeEntry(PersonaController::Traits, 0);
    QVERIFY(persona.state().persona.lists[PersonaController::Traits].isEmpty());

    // Attached after the load, so the first entry it records belongs to the save.
    QSignalSpy notices(&persona, &PersonaController::notice);
    server_->reply(200, "OK", R"({"success":true})");
    persona.save();
    QVERIFY(persona.state().saving);
    // wait() counts just the signals that arrive while it runs, so the notice has to come from the
    // event loop and not from inside save().
    QVERIFY(notices.wait(5000));
    // The first argument of the signal is the text, the second whether the save succeeded.
    QCOMPARE(notices.at(0).at(0).toString(), QString("✅ 协调者灵魂已保存"));
    QVERIFY(notices.at(0).at(1).toBool());
    QVERIFY(!persona.state().saving);
    // The load had said false; a successful save sets it without loading again.
    QVERIFY(persona.state().isCustom);
    // The last request is the save, and its body carries the entry added above in its trimmed
    // form.
    QVERIFY(server_->requests().back().body.contains("\"values\":[\"真诚\"]"));
  }

  void persona_FailuresAreReportedAndRetried() {
    server_->reply(500, "Internal Server Error", "{}");
    services::PersonaService service(*api_);
    PersonaController persona(service);
    QVERIFY(testing::spinUntil([&] { return persona.state().error.has_value(); }));
    QVERIFY(!persona.state().loading);
    QSignalSpy notices(&persona, &PersonaController::notice);
    // A save is still possible after a failed load, and its failure is told through the notice,
    // not through the load's error.
    persona.save();
    QVERIFY(notices.wait(5000));
    QVERIFY(notices.at(0).at(0).toString().startsWith("保存失败: "));
    QVERIFY(!notices.at(0).at(1).toBool());
    server_->reply(200, "OK", personaReply());
    // Retrying clears the old error and goes back to loading at once, before the reply.
    persona.retry();
    QVERIFY(persona.state().loading);
    QVERIFY(!persona.state().error);
    QVERIFY(testing::spinUntil([&] { return !persona.state().loading; }));
    QCOMPARE(persona.state().persona.texts[0], QString("小舟"));
  }

  void sandbox_TheServersDirectoryElseTheFallback_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("named") << 200 << QByteArray(R"({"workspace_dir":"/srv/box"})") << "/srv/box";
    // The expected value comes from the same function the application has for it, so the row holds
    // on whatever machine runs it.
    QTest::newRow("server fails") << 500 << QByteArray("{}") << files::exportFolderFallback();
  }
  void sandbox_TheServersDirectoryElseTheFallback() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    server_->reply(status, status == 200 ? "OK" : "Internal Server Error", body);
    services::LocalConfigService config(*api_);
    screens::SandboxPathsController sandbox(config);
    QVERIFY(testing::spinUntil([&] { return !sandbox.state().loading; }));
    QCOMPARE(sandbox.state().workspaceDir, expected);
  }

  void sandbox_ASaveShowsAtOnceAndReportsItsOutcome() {
    server_->reply(500, "Internal Server Error", "{}");
    services::LocalConfigService config(*api_);
    screens::SandboxPathsController sandbox(config);
    // The load must be over first: it is the one request that the count below expects.
    QVERIFY(testing::spinUntil([&] { return !sandbox.state().loading; }));
    QSignalSpy failed(&sandbox, &screens::SandboxPathsController::saveFailed);
    QSignalSpy saved(&sandbox, &screens::SandboxPathsController::saved);
    // An empty path sends nothing, so the count stays at the load's 1.
    sandbox.save(QString());
    QCOMPARE(server_->requests().size(), size_t{1});
    sandbox.save(QStringLiteral("/data/x"));
    // Read before the reply can arrive, and the server is set to fail: the new path is shown
    // without waiting for an answer.
    QCOMPARE(sandbox.state().workspaceDir, QString("/data/x"));
    QVERIFY(failed.wait(5000));
    QVERIFY(failed.at(0).at(0).toString().startsWith("保存失败: "));
    server_->reply(200, "OK", R"({"success":true})");
    // The same controller saves again after a failure, this time with a server that accepts it.
    sandbox.save(QStringLiteral("/data/y"));
    QVERIFY(saved.wait(5000));
  }

  void updateCheck_TheFeedsAnswerOrItsError() {
    server_->reply(200, "OK", "{\"data\":{\"version\":\"9.0.0\",\"url\":\"https://x/y\"}}");
    // The feed is one address on the loopback server, so this test goes without api_.
    services::UpdateService updates(QUrl(server_->baseUrl() + "/orbilune/latest.json"), 2s);
    screens::UpdateCheckController check(updates);
    check.check();
    QVERIFY(check.state().checking);
    QVERIFY(testing::spinUntil([&] { return !check.state().checking; }));
    QVERIFY(check.state().info);
    QCOMPARE(check.state().info->version, QString("9.0.0"));
    QVERIFY(!check.state().error);
    server_->reply(503, "Service Unavailable", "{}");
    // Run on the same controller, so that the first answer is there to be kept or lost.
    check.check();
    QVERIFY(testing::spinUntil([&] { return !check.state().checking; }));
    QVERIFY(check.state().error);
    // The earlier answer stays beside the error.
    QVERIFY(check.state().info);
  }

  void storage_MeasuresAndEmptiesTheCache() {
    QTemporaryDir dir;
    const QString cache = dir.filePath("cache");
    const QString db = dir.filePath("chat.db");
    // The file lies one folder down, so the 1000 bytes are found only if subfolders are measured
    // too.
    testing::writeBytes(cache + "/a/b.bin", QByteArray(1000, 'x'));
    testing::writeBytes(db, QByteArray(300, 'd'));
    services::StorageUsageService storage({.cacheDir = cache, .databasePath = db});
    screens::StorageController controller(storage);
    // Nothing asks for a measurement: the controller starts one when it is made.
    QVERIFY(testing::spinUntil([&] { return controller.state().usage.has_value(); }));
    QCOMPARE(controller.state().usage->cacheBytes, 1000);
    QCOMPARE(controller.state().usage->databaseBytes, 300);
    QSignalSpy cleared(&controller, &screens::StorageController::cleared);
    controller.clearCache();
    QVERIFY(controller.state().clearing);
    // By the time cleared arrives, the busy mark is off and the sizes are up to date, so the
    // checks that follow need no further wait.
    QVERIFY(cleared.wait(5000));
    QVERIFY(!controller.state().clearing);
    QCOMPARE(controller.state().usage->cacheBytes, 0);
    // The database keeps its 300 bytes: emptying the cache must not touch the chat data beside it.
    QCOMPARE(controller.state().usage->databaseBytes, 300);
    QVERIFY(QFile::exists(db));
    QVERIFY(!QFile::exists(cache + "/a/b.bin"));
  }
};

QTEST_MAIN(SettingsControllersTest)
#include "settings_controllers_test.moc"
