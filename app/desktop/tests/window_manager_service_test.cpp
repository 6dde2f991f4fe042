// The main window's set-up: a normal centred 1200 x 800 window whatever
// state it came up in, a floor of 800 x 600, close hides it, showAndFocus
// brings it back from hidden or minimised, and nothing moves when the set-up
// failed.
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include "app/core/app_theme.h"
#include "app/desktop/tests/log_capture.h"
#include "app/desktop/window_manager_service.h"

using namespace orbilune::app;
using desktop::WindowManagerService;

// Each test makes its own window and service instead of using instance(), so a flag or event
// filter left by one test can't reach the next.
class WindowManagerServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void bringsAnyStartStateToANormalCentredWindow_data() {
    QTest::addColumn<int>("state");
    QTest::newRow("normal") << int(Qt::WindowNoState);
    QTest::newRow("full screen") << int(Qt::WindowFullScreen);
    QTest::newRow("maximised") << int(Qt::WindowMaximized);
    QTest::newRow("minimised") << int(Qt::WindowMinimized);
  }
  void bringsAnyStartStateToANormalCentredWindow() {
    QFETCH(int, state);
    desktop::testing::LogCapture log;
    QMainWindow window;
    // No frame and 300 x 200 both differ from what the set-up gives, so the flag and size checks
    // can't pass on a window it left alone.
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(300, 200);
    window.setWindowState(Qt::WindowStates(state));
    WindowManagerService service;
    service.init(&window);
    QVERIFY(service.initialized());
    // The whole list is compared, so a failure line or a second "Initialized" would fail the test
    // too.
    QCOMPARE(log.starting("[WindowManagerService]"), QStringList{"[WindowManagerService] Initialized"});
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Only these three bits are compared: a shown window that has focus also carries
    // Qt::WindowActive.
    QCOMPARE(window.windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized),
             Qt::WindowStates());
    QVERIFY(!(window.windowFlags() & Qt::FramelessWindowHint));
    QCOMPARE(window.size(), QSize(1200, 800));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // With a free area of 1920 x 1040 at (0, 0) this expects (360, 120).
    QCOMPARE(window.pos(),
             QPoint(area.x() + (area.width() - 1200) / 2, area.y() + (area.height() - 800) / 2));
    QCOMPARE(window.windowTitle(), QString("Orbilune"));
    QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(window.palette().color(QPalette::Window), core::AppColors::background);
    // Shrinking stops at the floor.
    window.resize(500, 400);
    QCOMPARE(window.size(), QSize(800, 600));
  }

  void closeHidesAndShowAndFocusBringsItBack() {
    QMainWindow window;
    WindowManagerService service;
    service.init(&window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // close() returns false because the service's event filter ignores the close event.
    // canComeBack is empty here, so the filter takes the hiding branch.
    QVERIFY(!window.close());
    QVERIFY(window.isHidden());
    service.showAndFocus();
    QVERIFY(window.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // From minimised, too.
    window.setWindowState(Qt::WindowMinimized);
    service.showAndFocus();
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    QVERIFY(window.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Called directly this time, without a close event, and with the same result.
    service.hideToTray();
    QVERIFY(window.isHidden());
  }

  void afterAFailedSetUpShowingAndHidingDoNothing() {
    desktop::testing::LogCapture log;
    WindowManagerService service;
    service.init(nullptr);
    QVERIFY(!service.initialized());
    QCOMPARE(log.starting("[WindowManagerService]"),
             QStringList{"[WindowManagerService] Failed to init: no main window"});
    // A window it never set up stays as it is.
    QMainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // initialized() is false after the null window, so this returns before it looks at any window.
    service.hideToTray();
    QVERIFY(window.isVisible());
  }
};

QTEST_MAIN(WindowManagerServiceTest)
#include "window_manager_service_test.moc"
