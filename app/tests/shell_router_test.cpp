// The route table inside the main window: the sign-in redirect, the shell
// frame's tab, title and back button for each location, the console's view
// switch, the full-window routes and the error page. The API points at a
// closed port, so no workspace call reaches any server.
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_router.h"
#include "app/core/providers.h"
#include "app/navigation/router.h"
#include "app/orbilune_app.h"
#include "app/providers/app_providers.h"
#include "app/screens/chat_history_screen.h"
#include "app/screens/orbilune_shell.h"
#include "app/screens/project_chat_screen.h"
#include "app/screens/shell_status_controller.h"
#include "app/screens/shell_workspace_status.h"
#include "app/screens/social_ops_screen.h"
#include "app/screens/stand_in_screen.h"
#include "app/screens/video_tasks_screen.h"
#include "app/screens/welcome_screen.h"
#include "app/testing/chat_files.h"
#include "app/testing/wait.h"
#include "app/widgets/plain_page.h"

using namespace orbilune::app;

namespace {

// Port 0 lets the system pick a free port. The socket closes when the function returns, so nothing
// here listens on that port and connections to it are refused.
quint16 closedPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// Counts the requests the client starts.
class Counter : public services::ApiInterceptor {
 public:
  explicit Counter(int* n) : n_(n) {}
  void onRequest(QNetworkRequest&) override { ++*n_; }

 private:
  // Not owned: the counter belongs to the test, which reads it after the requests have started.
  int* n_;
};

}  // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so every one starts signed
// out with its own providers and window. The tests compare the location right after go(), which
// relies on navigation finishing within the call.
class ShellRouterTest : public QObject {
  Q_OBJECT

  QTemporaryDir data_;
  std::unique_ptr<core::AppProviders> providers_;
  // Declared after providers_, which it refers to, so that it is also destroyed first.
  std::unique_ptr<OrbiluneWindow> window_;

  // Fetched on every use, because a change of session makes the window use another router. A
  // reference kept across signIn() must not be used.
  navigation::Router& router() { return window_->router(); }
  // Null while the current page fills the window on its own.
  screens::OrbiluneShell* shell() { return qobject_cast<screens::OrbiluneShell*>(router().currentShell()); }
  QString screen() {
    auto* s = qobject_cast<screens::StandInScreen*>(router().currentPage());
    return s ? s->screenName() : QString(router().currentPage()->metaObject()->className()).section("::", -1);
  }
  // Returns once the window has another router. The old pointer is only compared and never
  // followed, since its router may be gone by then.
  void signIn(const QString& workspaceId = "w1") {
    navigation::Router* old = &router();
    providers_->read(providers::authProvider).setSession({"t", {"u", "n", "e"}, {workspaceId, "W", "starter"}});
    QVERIFY(testing::spinUntil([&] { return &router() != old; }));
  }

 private slots:
  // The sign-in page reads its record from the test's own folder.
  void initTestCase() { qputenv("XDG_DATA_HOME", data_.path().toUtf8()); }
  void init() {
    providers_ = std::make_unique<core::AppProviders>();
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    // The override is in place before the window is made, so nothing gets to use the default
    // address. url is captured by value because the function is called after init() may have
    // returned.
    providers_->overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
      return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
    });
    testing::keepChatFilesIn(*providers_, data_.path());
    window_ = std::make_unique<OrbiluneWindow>(*providers_);
    window_->show();
  }
  // The order matters: the window refers to the providers, so it goes first. settle() then runs
  // the pending events, such as late deletions, while the providers still exist.
  void cleanup() {
    window_.reset();
    testing::settle();
    providers_.reset();
  }

  void signedOutEverythingButTheEntriesLeadsToSignIn() {
    QCOMPARE(router().location(), QString("/launch"));
    // The root, a shell page, an unknown path and a full-window page are all redirected alike, so
    // the check for a session comes before the choice of a route.
    for (const char* to : {"/", "/dashboard", "/projects", "/chat/p1"}) {
      router().go(to);
      QCOMPARE(router().location(), QString("/welcome"));
      QVERIFY(qobject_cast<screens::WelcomeScreen*>(router().currentPage()));
    }
    router().go("/launch");
    QCOMPARE(router().location(), QString("/launch"));
  }

  void aWorkspaceWithAnEmptyIdIsSignedOut() {
    navigation::Router* old = &router();
    // The session has a token and a user, and the router is replaced as after any sign-in. Only
    // the empty workspace id makes the redirect treat it as signed out.
    providers_->read(providers::authProvider).setSession({"t", {"u", "n", "e"}, {"", "W", "starter"}});
    QVERIFY(testing::spinUntil([&] { return &router() != old; }));
    router().go("/dashboard");
    QCOMPARE(router().location(), QString("/welcome"));
  }

  void afterSignInTheShellOpensOnTheTaskCommandCentre() {
    signIn();
    QCOMPARE(router().location(), QString("/social-ops"));
    QCOMPARE(screen(), QString("TaskCommandCenterScreen"));
    QVERIFY(shell());
    QCOMPARE(shell()->findChildren<screens::SidebarTab*>().size(), 9);
    QCOMPARE(shell()->currentTab(), 0);
    QCOMPARE(screens::shellTabs()[0].label, QString("运营台"));
    QCOMPARE(shell()->title(), QString("任务指挥台"));
    QVERIFY(!shell()->backButtonShown());
    auto* action = shell()->findChild<screens::PrimaryDeliveryAction*>();
    QCOMPARE(action->label(), QString("配置模型"));
    QTest::mouseClick(action, Qt::LeftButton);
    QCOMPARE(router().location(), QString("/billing"));
    QCOMPARE(shell()->currentTab(), 8);
    QCOMPARE(shell()->title(), QString("模型与额度"));
    QVERIFY(!shell()->backButtonShown());
    // Signed in, the entries and the root forward to the console.
    for (const char* to : {"/welcome", "/launch", "/", "/home"}) {
      router().go(to);
      QCOMPARE(router().location(), QString("/social-ops"));
    }
  }

  // Qt Test pairs this with the test of the same name without "_data". Column names and types must
  // match the QFETCH lines there. The tab is an index into shellTabs(), and several locations
  // share one: "/video-tasks" and "/video-tasks/x" both give 4, but only the second shows the back
  // button.
  void eachLocationSetsTabTitleAndBackButton_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("back");
    QTest::newRow("dashboard") << "/dashboard" << "DashboardScreen" << 0 << "OrbiLune" << true;
    QTest::newRow("data desk") << "/social-ops?view=data" << "SocialOpsScreen" << 6 << "数据台" << false;
    QTest::newRow("trends") << "/social-ops?view=trends" << "SocialOpsScreen" << 1 << "热点总控" << false;
    // An unknown view falls back to the task command centre, with the query still in the location.
    QTest::newRow("other view") << "/social-ops?view=x" << "TaskCommandCenterScreen" << 0 << "任务指挥台" << false;
    QTest::newRow("video task") << "/video-tasks/x" << "VideoTaskDetailScreen" << 4 << "视频任务审核" << true;
    QTest::newRow("video tasks") << "/video-tasks" << "VideoTasksScreen" << 4 << "视频任务审核" << false;
    QTest::newRow("content plans") << "/content-plans" << "ContentPlansScreen" << 3 << "内容与发布" << true;
    QTest::newRow("soul market") << "/soul-market" << "SoulMarketScreen" << 7 << "灵魂市场" << false;
    QTest::newRow("brands") << "/brands" << "BrandsScreen" << 8 << "OrbiLune" << true;
    QTest::newRow("model gateway") << "/model-gateway" << "ModelGatewayScreen" << 8 << "OrbiLune" << true;
    QTest::newRow("settings") << "/settings" << "SettingsScreen" << 8 << "配置中心" << false;
    QTest::newRow("trusteeship") << "/account-trusteeship" << "AccountTrusteeshipScreen" << 2 << "账号托管配置" << false;
    QTest::newRow("leads") << "/leads" << "LeadsScreen" << 5 << "待发布内容审核" << false;
  }
  void eachLocationSetsTabTitleAndBackButton() {
    QFETCH(QString, location);
    QFETCH(QString, screen);
    QFETCH(int, tab);
    QFETCH(QString, title);
    QFETCH(bool, back);
    signIn();
    router().go(location);
    // An unchanged location shows that a signed-in user is not redirected away from any of the
    // rows.
    QCOMPARE(router().location(), location);
    // The fetched column hides the method of the same name, so the method needs this->.
    QCOMPARE(this->screen(), screen);
    QVERIFY(shell());
    QCOMPARE(shell()->currentTab(), tab);
    QCOMPARE(shell()->title(), title);
    QCOMPARE(shell()->backButtonShown(), back);
  }

  void backWithNothingToPopGoesToTheDashboard() {
    signIn();
    router().go("/video-tasks/j1");
    QCOMPARE(qobject_cast<screens::VideoTaskDetailScreen*>(router().currentPage())->jobId(), QString("j1"));
    // go() leaves no earlier page to pop here, so back falls through to "/dashboard".
    shell()->goBack();
    QCOMPARE(router().location(), QString("/dashboard"));
    QCOMPARE(shell()->currentTab(), 0);
    // The tab already highlighted does nothing, "/dashboard" included.
    shell()->navigateToTab(0);
    QCOMPARE(router().location(), QString("/dashboard"));
    router().go("/social-ops?view=data");
    // The data desk highlights tab 6, so tab 5 is a real change and navigates.
    shell()->navigateToTab(5);
    QCOMPARE(router().location(), QString("/leads"));
  }

  void theConsoleStaysBetweenItsViewsOnly() {
    signIn();
    router().go("/social-ops?view=trends");
    // A QPointer turns null when its widget is deleted. If the console were destroyed, the first
    // comparison below would fail, and the later one cannot be misled by a stale address.
    QPointer<QWidget> console = router().currentPage();
    router().go("/social-ops?view=data");
    QCOMPARE(router().currentPage(), console.data());
    // The page that stayed must also have been told its new location, or it would go on showing
    // the trends.
    QCOMPARE(qobject_cast<screens::SocialOpsScreen*>(console)->location(), QString("/social-ops?view=data"));
    QCOMPARE(shell()->title(), QString("数据台"));
    // Without a view the location belongs to another screen, so here the console has to be
    // replaced.
    router().go("/social-ops");
    QVERIFY(router().currentPage() != console.data());
    QCOMPARE(screen(), QString("TaskCommandCenterScreen"));
  }

  void fullWindowRoutesAndTheErrorPage() {
    signIn();
    router().go("/chat/p1");
    QCOMPARE(screen(), QString("ProjectChatScreen"));
    QVERIFY(!router().currentShell());
    QCOMPARE(qobject_cast<screens::ProjectChatScreen*>(router().currentPage())->projectId(), QString("p1"));
    router().go("/chat-history/p2");
    QVERIFY(qobject_cast<screens::ChatHistoryScreen*>(router().currentPage()));
    QVERIFY(!router().currentShell());
    // Signed out, this path led to "/welcome"; signed in, it gets as far as the route table,
    // matches nothing and ends on the error page, outside the shell.
    router().go("/projects");
    auto* page = qobject_cast<widgets::PlainPage*>(router().currentPage());
    QVERIFY(page);
    QCOMPARE(page->text(), QString("页面不存在: /projects"));
    QVERIFY(!router().currentShell());
  }

  void withoutAWorkspaceTheStatusIsEmptyWithoutARequest() {
    int requests = 0;
    // Added before the status is first read, so no request can start uncounted.
    providers_->read(providers::apiServiceProvider).addInterceptor(std::make_unique<Counter>(&requests));
    auto& status = providers_->read(screens::shellWorkspaceStatusProvider);
    testing::settle();
    QVERIFY(status.state().hasValue());
    QVERIFY(status.state().value() == screens::ShellWorkspaceStatus{});
    QCOMPARE(requests, 0);
    // Signed in (to a closed port): the five calls and the sandbox lookup go out.
    signIn();
    testing::settle();
    // The status is read from the providers again on each try and not through the reference taken
    // before the sign-in. The settle() above keeps the wait from ending on the signed-out value.
    QVERIFY(testing::spinUntil([&] { return !providers_->read(screens::shellWorkspaceStatusProvider).state().isLoading(); }));
    QCOMPARE(requests, 6);
    // Every call goes to the closed port, so the result has to be an error and not an empty
    // status.
    QVERIFY(providers_->read(screens::shellWorkspaceStatusProvider).state().hasError());
  }
};

// Creates the application object that widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(ShellRouterTest)
#include "shell_router_test.moc"
