// The tray: without a tray host (offscreen) it logs its failure and makes
// nothing; with one, the icon "Orbilune" carries "Show Orbilune", a
// disabled separator and "Quit", and the clicks reach the callbacks.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "app/desktop/tests/log_capture.h"
#include "app/desktop/tray_service.h"

using namespace orbilune::app;
using desktop::TrayOptions;
using desktop::TrayService;

namespace {

// The path comes from a macro set by the build, which must expand to a string literal for
// QStringLiteral to accept it.
QString icon() { return QStringLiteral(ORBILUNE_TRAY_ICON); }

}  // namespace

class TrayServiceTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row breaks one condition and keeps the other good: a real icon without a tray host, then
  // a host with a missing icon file. The logged line therefore names the cause under test.
  void failuresAreLoggedAndSkipTheRest_data() {
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("iconPath");
    QTest::addColumn<QString>("line");
    QTest::newRow("no tray host") << false << icon()
                                  << "[TrayService] Failed to init tray: no system tray on this desktop";
    QTest::newRow("no icon file") << true << "/nonexistent/tray_icon.ico"
                                  << "[TrayService] Failed to init tray: cannot load the icon "
                                     "/nonexistent/tray_icon.ico";
  }
  void failuresAreLoggedAndSkipTheRest() {
    QFETCH(bool, available);
    QFETCH(QString, iconPath);
    QFETCH(QString, line);
    desktop::testing::LogCapture log;
    // The availability check is passed in, so the test decides whether there is a tray host,
    // whatever the desktop it runs on.
    TrayService tray(TrayOptions{iconPath, [available] { return available; }});
    tray.init();
    // Compares the whole list, so an extra line, such as one from a step after the failure, would
    // fail the test too.
    QCOMPARE(log.starting("[TrayService]"), QStringList{line});
    QVERIFY(!tray.icon());
    QVERIFY(!tray.menu());
  }

  void offscreenHasNoTrayHost() {
    desktop::testing::LogCapture log;
    // With no check passed in, the service has to find out for itself, so this test needs a
    // platform without a tray, such as offscreen. Only the start of the line is matched.
    TrayService tray(TrayOptions{icon(), {}});
    tray.init();
    QCOMPARE(log.starting("[TrayService] Failed to init tray: ").size(), 1);
  }

  void menuAndClicksReachTheCallbacks() {
    desktop::testing::LogCapture log;
    TrayService tray(TrayOptions{icon(), [] { return true; }});
    tray.init();
    // A successful init() writes no line of its own.
    QVERIFY(log.starting("[TrayService]").isEmpty());
    QVERIFY(tray.icon());
    QCOMPARE(tray.icon()->toolTip(), QString("Orbilune"));
    QVERIFY(!tray.icon()->icon().isNull());
    QCOMPARE(tray.icon()->contextMenu(), tray.menu());
    // The order is fixed, and the clicks below use it: 0 shows the window, 1 is the separator, 2
    // quits.
    const QList<QAction*> items = tray.menu()->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0]->text(), QString("Show Orbilune"));
    QVERIFY(items[0]->isEnabled());
    QVERIFY(items[1]->isSeparator());
    QVERIFY(!items[1]->isEnabled());
    QCOMPARE(items[2]->text(), QString("Quit"));
    QVERIFY(items[2]->isEnabled());

    // Clicks before the callbacks are set do nothing.
    items[0]->trigger();
    // Both callbacks are still empty here, and calling an empty std::function would throw, so the
    // service has to check before it calls.
    tray.onActivated(QSystemTrayIcon::Trigger);

    int shown = 0;
    int quit = 0;
    tray.onShowWindow = [&] { ++shown; };
    tray.onQuit = [&] { ++quit; };
    tray.onActivated(QSystemTrayIcon::Trigger);
    QCOMPARE(shown, 1);
    // Of the three activation reasons tried, only Trigger shows the window; Context and
    // DoubleClick leave the count at 1.
    tray.onActivated(QSystemTrayIcon::Context);
    tray.onActivated(QSystemTrayIcon::DoubleClick);
    QCOMPARE(shown, 1);
    items[0]->trigger();
    QCOMPARE(shown, 2);
    items[2]->trigger();
    QCOMPARE(quit, 1);
    // An item that is not the tray's own is ignored.
    QAction stranger;
    // The foreign action carries the data "quit" and still must not quit, so data alone is not
    // enough to make an item count as the tray's own. A null action is ignored in the same way.
    stranger.setData(QStringLiteral("quit"));
    tray.onMenuItemClick(&stranger);
    tray.onMenuItemClick(nullptr);
    QCOMPARE(quit, 1);
    QCOMPARE(shown, 2);
  }
};

QTEST_MAIN(TrayServiceTest)
#include "tray_service_test.moc"
