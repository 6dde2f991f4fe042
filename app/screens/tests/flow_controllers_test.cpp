// The flows of launch, sign-in, quick search and the shell's top bar,
// driven through their controllers alone: no widget is made.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/providers.h"
#include "app/platform/credential_store.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/screens/launch_controller.h"
#include "app/screens/quick_search_controller.h"
#include "app/screens/shell_status_controller.h"
#include "app/screens/sign_in_controller.h"
#include "app/services/login_record_store.h"
#include "app/testing/files.h"
#include "app/testing/loopback_fixture.h"
#include "app/testing/wait.h"

using namespace std::chrono_literals;
using namespace orbilune::app;

// Runs the launch, sign-in, quick search and top bar controllers against a loopback HTTP server
// that scripts the replies and records the requests. Qt Test calls init before each test or data
// row and cleanup after it, so each run starts with its own server and provider graph, while the
// temporary folder is shared by them all. A test puts a session or token into the auth notifier,
// acts on a controller, lets the event loop run through a spy or a spin, then checks the state and
// often the request count.
class FlowControllersTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  std::unique_ptr<testing::LoopbackFixture> server_;
  std::unique_ptr<core::AppProviders> providers_;

  // Matches the end of the target, so the base path does not matter, but a target with a query
  // string after the tail is not counted.
  int requestsTo(const QByteArray& tail) const {
    int n = 0;
    for (const auto& r : server_->requests()) n += r.target.endsWith(tail) ? 1 : 0;
    return n;
  }
  services::AuthNotifier& auth() { return providers_->read(providers::authProvider); }

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    server_ = std::make_unique<testing::LoopbackFixture>();
    // The standing answer for a test that scripts none. The failing search, the top bar's error
    // and the "nothing reads" launch row all rest on this 500.
    server_->reply(500, "Internal Server Error", "{}");
    providers_ = std::make_unique<core::AppProviders>();
    const QString url = server_->baseUrl();
    // url is a local of init, so the factory holds a copy and can run after init has returned.
    providers_->overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
    });
    // A port nothing answers and a folder with no server program.
    const quint16 closed = server_->port();
    const QString appDir = dir_.path();
    providers_->overrideWith(providers::backendRuntimeOptionsProvider, [closed, appDir](core::ProviderRef&) {
      auto o = std::make_unique<services::BackendRuntimeOptions>();
      o->host = QStringLiteral("127.0.0.1");
      o->port = static_cast<quint16>(closed + 1);
      o->appDir = appDir;
      // A single attempt with a 200 ms probe keeps a failing start short for the test that waits
      // for it.
      o->probeTimeout = 200ms;
      o->pause = 20ms;
      o->attempts = 1;
      return o;
    });
  }
  void cleanup() {
    // The providers go before the server, since their services are set to its address and may
    // still have calls open.
    providers_.reset();
    server_.reset();
  }

  // The launch: the held token restored, then where it leads.
  void launch_RestoresTheHeldTokenThenLeaves_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("location");
    QTest::newRow("current session") << QByteArray(R"({"data":{"user":{"id":"u1"},"workspace":{"id":"w9"}}})")
                                     << "/dashboard";
    // The empty reply is a marker: the test then scripts nothing and the 500 from init stands.
    QTest::newRow("nothing reads") << QByteArray() << "/welcome";
  }
  void launch_RestoresTheHeldTokenThenLeaves() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, location);
    if (!reply.isEmpty()) server_->reply(200, "OK", reply);
    auth().setToken(QStringLiteral("tok"));
    // Nothing calls launch() here: the controller starts by itself, and leave is awaited through
    // the event loop.
    screens::LaunchController launch(providers_->read(providers::backendRuntimeProvider),
                                     providers_->read(providers::sessionRestoreServiceProvider), auth());
    QSignalSpy left(&launch, &screens::LaunchController::leave);
    QVERIFY(left.wait(5000));
    QCOMPARE(left.at(0).at(0).toString(), location);
    QVERIFY(launch.state().busy);
  }

  void launch_AFailedStartWaitsForTheUser() {
    services::BackendRuntimeService& backend = providers_->read(providers::backendRuntimeProvider);
    std::optional<bool> started;
    // An error in r gives false, which still fills the optional, so the spin below ends on
    // completion and not only on success.
    backend.initialize().then([&](const auto& r) { started = r && *r; });
    QVERIFY(testing::spinUntil([&] { return started.has_value(); }));
    QVERIFY(backend.state().hasError());
    screens::LaunchController launch(backend, providers_->read(providers::sessionRestoreServiceProvider), auth());
    QSignalSpy left(&launch, &screens::LaunchController::leave);
    // Waits out both delays plus a 300 ms margin. A timeout is the wanted result, so this test
    // always takes that long.
    QVERIFY(!left.wait(screens::LaunchController::kAutoLaunchDelayMs + screens::LaunchController::kLaunchDelayMs + 300));
    QVERIFY(launch.serverUnavailable());
    QVERIFY(!launch.state().busy);
    launch.launch();
    QVERIFY(!launch.state().busy);
    QCOMPARE(server_->requests().size(), size_t{0});
  }

  // Sign-in: what is refused before anything is sent, and the record.
  void signIn_RefusalsSendNothing() {
    platform::InMemoryCredentialStore store;
    services::LoginRecordStore record(dir_.filePath(QStringLiteral("record.json")));
    screens::SignInController signIn(providers_->read(providers::sessionRestoreServiceProvider),
                                     providers_->read(providers::backendRuntimeProvider), store, record);
    signIn.loadRecord();
    // Checked without a spin: with no record file, loading ends within the call.
    QVERIFY(signIn.state().recordLoaded);
    signIn.submit(QStringLiteral("a@b.c"), QStringLiteral("pw"));
    // The backend is never started in this test, so even a filled-in form is refused; the text
    // says the local service is not up yet and to retry later.
    QCOMPARE(signIn.state().errorText, std::optional<QString>(QStringLiteral("本地服务尚未启动，请稍后重试。")));
    QVERIFY(!signIn.state().submitting);
    QCOMPARE(server_->requests().size(), size_t{0});
  }

  void signIn_TheRecordFillsAndUntickingDeletesIt() {
    platform::InMemoryCredentialStore store;
    store.account = QStringLiteral("a@b.c");
    store.password = QStringLiteral("secret");
    const QString path = dir_.filePath(QStringLiteral("record.json"));
    // The file holds no password, so the "secret" seen in the signal can only come from the
    // credential store.
    testing::writeBytes(path, R"({"remember":true,"email":"a@b.c"})");
    screens::SignInController signIn(providers_->read(providers::sessionRestoreServiceProvider),
                                     providers_->read(providers::backendRuntimeProvider), store,
                                     services::LoginRecordStore(path));
    QSignalSpy filled(&signIn, &screens::SignInController::recordRead);
    signIn.loadRecord();
    QVERIFY(testing::spinUntil([&] { return signIn.state().recordLoaded; }));
    QCOMPARE(filled.size(), 1);
    QCOMPARE(filled.at(0).at(0).toString(), QString("a@b.c"));
    QCOMPARE(filled.at(0).at(1).toString(), QString("secret"));
    // The file is gone when this returns, but the stored password is cleared later, hence the spin
    // at the end.
    signIn.setRememberLogin(false);
    QVERIFY(!signIn.state().rememberLogin);
    QVERIFY(!QFile::exists(path));
    QVERIFY(testing::spinUntil([&] { return !store.password.has_value(); }));
  }

  // Quick search: the preview waits for a pause and drops stale replies.
  void quickSearch_ThePreviewFollowsOnlyTheNewestText() {
    auth().setSession({"t", {"u1", "Ann", "ann@x.io"}, {"w1", "W", "starter"}});
    // The 150 ms delay keeps the first reply open long enough for the next text to be typed before
    // it arrives.
    server_->reply(testing::ScriptedReply{.body = R"({"data":[{"id":"b1","name":"abc brand"}]})", .delay = 150ms});
    screens::QuickSearchController search(providers_->read(providers::saasServiceProvider));
    search.setText(QStringLiteral("a"));
    // Waits past the debounce, so a count of zero means one letter asks nothing, not that the
    // timer is still running.
    QTest::qWait(screens::QuickSearchController::kDebounceMs + 50);
    QCOMPARE(requestsTo("/brands"), 0);
    search.setText(QStringLiteral(" ab "));
    QVERIFY(testing::spinUntil([&] { return requestsTo("/brands") == 1; }));
    // Typed on while the reply is held back: that reply changes nothing.
    search.setText(QStringLiteral("abc"));
    QVERIFY(testing::spinUntil([&] { return search.state().previewQuery == "abc"; }));
    // One request for "ab" and one for "abc"; the lone "a" added none.
    QCOMPARE(requestsTo("/brands"), 2);
    QVERIFY(!search.state().previewHits.empty());
    QCOMPARE(search.state().previewHits.front().title, QString("abc brand"));
    search.setText(QString());
    QVERIFY(search.state().previewQuery.isEmpty());
  }

  void quickSearch_AFailedSearchReportsAndEndsSearching() {
    auth().setSession({"t", {"u1", "Ann", "ann@x.io"}, {"w1", "W", "starter"}});
    screens::QuickSearchController search(providers_->read(providers::saasServiceProvider));
    QSignalSpy failed(&search, &screens::QuickSearchController::searchFailed);
    // With no text the search is refused. The later refusal has another cause: the first search is
    // still running.
    QVERIFY(!search.search());
    search.setText(QStringLiteral("brand"));
    QVERIFY(search.search());
    QVERIFY(search.state().searching);
    QVERIFY(!search.search());
    QVERIFY(failed.wait(5000));
    QVERIFY(failed.at(0).at(0).toString().contains("500"));
    QVERIFY(!search.state().searching);
  }

  // The top bar: notices over the status, the letter, the sign-out.
  void topBar_FollowsTheSignInAndTheStatus() {
    auto& status = providers_->read(screens::shellWorkspaceStatusProvider);
    screens::ShellTopBarController bar(auth(), status, providers_->read(providers::saasServiceProvider));
    QVERIFY(testing::spinUntil([&] { return status.state().hasValue(); }));
    // Signed out, the status settles on a value without asking the server.
    QCOMPARE(server_->requests().size(), size_t{0});
    QCOMPARE(bar.state().avatarLetter, QString("V"));
    QCOMPARE(bar.state().notices.size(), size_t{1});
    QCOMPARE(bar.state().notices.front().route, QString("/welcome"));
    // The lower-case name "ann" gives the letter "A", and the bar has it as soon as the session is
    // set.
    auth().setSession({"t", {"u1", "ann", "ann@x.io"}, {"w1", "W", "starter"}});
    QCOMPARE(bar.state().avatarLetter, QString("A"));
    QVERIFY(testing::spinUntil([&] { return status.state().hasError(); }));
    // One computation for the sign-in: five workspace calls and the sandbox.
    QCOMPARE(server_->requests().size(), size_t{6});
    QVERIFY(!bar.state().modelReady);
    QVERIFY(!bar.badgeText().isEmpty());

    QSignalSpy out(&bar, &screens::ShellTopBarController::signedOut);
    // The server still answers 500 to everything, yet the sign-out completes and the workspace is
    // dropped.
    bar.signOut();
    QVERIFY(out.wait(5000));
    QVERIFY(!auth().state().hasWorkspace());
  }
};

// Q_OBJECT in a .cpp needs its generated moc source included after the class, or the meta-object
// that lists the test slots is not defined.
QTEST_MAIN(FlowControllersTest)
#include "flow_controllers_test.moc"
