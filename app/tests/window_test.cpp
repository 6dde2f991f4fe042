// The main window and the app's router: "Orbilune" at "/launch", the error
// page, and a new router after each change of the sign-in state.
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTest>

#include "app/app_router.h"
#include "app/orbilune_app.h"
#include "app/core/providers.h"
#include "app/navigation/router.h"
#include "app/providers/app_providers.h"
#include "app/screens/launch_screen.h"
#include "app/testing/wait.h"
#include "app/widgets/plain_page.h"
#include "app/widgets/snack_bar.h"

using namespace orbilune::app;

namespace {

// Signed-in windows call the workspace routes: no server may answer them.
void pointAtAClosedPort(core::AppProviders& providers) {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const QString url = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
  providers.overrideWith(providers::apiOptionsProvider, [url](core::ProviderRef&) {
    return std::make_unique<services::ApiOptions>(services::ApiOptions{url});
  });
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT
 private slots:
  void opensOrbiluneAtLaunch() {
    core::AppProviders providers;
    OrbiluneWindow window(providers);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QString("Orbilune"));
    QCOMPARE(window.router().location(), QString("/launch"));
    auto* launch = qobject_cast<screens::LaunchScreen*>(window.router().currentPage());
    QVERIFY(launch);
    QVERIFY(launch->isVisible());
    QVERIFY(window.isAncestorOf(launch));
    QCOMPARE(window.size(), QSize(1200, 800));
    // Any page reaches the window's snack bars.
    widgets::SnackBarHost* host = widgets::SnackBarHost::of(launch);
    QVERIFY(host);
    widgets::showSnackBar(launch, QStringLiteral("已保存"));
    QVERIFY(host->current());
    QVERIFY(window.isAncestorOf(host->current()));
  }

  void unknownLocationShowsThePageNotFoundText() {
    core::AppProviders providers;
    pointAtAClosedPort(providers);
    OrbiluneWindow window(providers);
    navigation::Router* old = &window.router();
    providers.read(providers::authProvider).setSession({"t", {"u", "n", "e"}, {"w", "W", "starter"}});
    QVERIFY(testing::spinUntil([&] { return &window.router() != old; }));
    window.router().go("/projects?tab=1");
    auto* page = qobject_cast<widgets::PlainPage*>(window.router().currentPage());
    QVERIFY(page);
    QCOMPARE(page->text(), QString("页面不存在: /projects?tab=1"));
  }

  void signInChangeBringsANewRouterAtLaunch() {
    core::AppProviders providers;
    pointAtAClosedPort(providers);
    OrbiluneWindow window(providers);
    window.show();
    QPointer<navigation::Router> old = &window.router();
    old->go("/welcome");
    providers.read(providers::authProvider).setSession({"t", {"u", "n", "e"}, {"w", "W", "starter"}});
    // Navigation asked of the old router in the same turn builds nothing.
    QVERIFY(old->superseded());
    old->go("/launch");
    QCOMPARE(old->location(), QString("/welcome"));
    QVERIFY(testing::spinUntil([&] { return &window.router() != old.data(); }));
    navigation::Router& fresh = window.router();
    // It starts at "/launch", which a session forwards to the console.
    QCOMPARE(fresh.location(), QString("/social-ops"));
    QVERIFY(window.isAncestorOf(fresh.currentPage()));
    QVERIFY(fresh.currentPage()->isVisible());
    testing::settle();
    QVERIFY(old.isNull());

    // Setting what is already there makes no new router.
    navigation::Router* same = &window.router();
    providers.read(providers::authProvider).setSession({"t", {"u", "n", "e"}, {"w", "W", "starter"}});
    testing::settle();
    QCOMPARE(&window.router(), same);
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
