// The desktop start-up in process, offscreen: the window comes up set,
// the tray and hot key fail with their lines and their callbacks are set
// anyway, and "Quit" stops a server this run started (an adopted one
// keeps running) and ends the event loop with code 0.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

#include "app/core/providers.h"
#include "app/navigation/router.h"
#include "app/desktop/shortcut_service.h"
#include "app/desktop/tests/log_capture.h"
#include "app/desktop/tray_service.h"
#include "app/desktop/window_manager_service.h"
#include "app/orbilune_app.h"
#include "app/providers/app_providers.h"
#include "app/services/backend_runtime_service.h"

using namespace orbilune::app;
using namespace std::chrono_literals;

namespace {

quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

bool alive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

services::BackendRuntimeOptions options(const QString& dir, quint16 port) {
  services::BackendRuntimeOptions o;
  o.appDir = dir;
  o.port = port;
  o.probeTimeout = 200ms;
  o.pause = 50ms;
  o.attempts = 1000;
  return o;
}

}  // namespace

class DesktopStartTest : public QObject {
  Q_OBJECT
 private slots:
  void startUpLogsEachFailureAndSetsEveryCallback() {
    desktop::testing::LogCapture log;
    core::AppProviders providers;
    providers.overrideWith(providers::backendRuntimeOptionsProvider, [](core::ProviderRef&) {
      return std::make_unique<services::BackendRuntimeOptions>(options(QStringLiteral("/nonexistent"), freePort()));
    });
    OrbiluneWindow window(providers);
    services::BackendRuntimeService& backend = providers.read(providers::backendRuntimeProvider);
    initPlatform(window, backend);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(desktop::WindowManagerService::instance().initialized());
    QCOMPARE(window.size(), QSize(1200, 800));
    QCOMPARE(window.router().location(), QString("/launch"));
    QCOMPARE(log.starting("[WindowManagerService]"), QStringList{"[WindowManagerService] Initialized"});
    QCOMPARE(log.starting("[TrayService] Failed to init tray: ").size(), 1);
    QCOMPARE(log.starting("[ShortcutService] Failed to register hotkey: ").size(), 1);
    QCOMPARE(log.starting("[NotificationService]").size(), 1);
    // In that order.
    const QStringList& all = desktop::testing::LogCapture::lines();
    auto at = [&](const QString& prefix) {
      for (qsizetype i = 0; i < all.size(); ++i) {
        if (all[i].startsWith(prefix)) return i;
      }
      return qsizetype(-1);
    };
    QVERIFY(at("[WindowManagerService]") < at("[NotificationService]"));
    QVERIFY(at("[NotificationService]") < at("[TrayService]"));
    QVERIFY(at("[TrayService]") < at("[ShortcutService]"));

    // The callbacks work without a tray or a hot key: with no tray icon to
    // come back from, a close runs the tray's Quit; the tray's show and the
    // summon key bring the window back.
    QVERIFY(desktop::TrayService::instance().onQuit);
    desktop::WindowManagerService& windows = desktop::WindowManagerService::instance();
    QVERIFY(windows.onCloseForGood);
    bool quit = false;
    windows.onCloseForGood = [&quit] { quit = true; };
    QVERIFY(!window.close());
    QVERIFY(quit);
    windows.hideToTray();
    QVERIFY(window.isHidden());
    desktop::TrayService::instance().onShowWindow();
    QVERIFY(window.isVisible());
    window.setWindowState(Qt::WindowMinimized);
    desktop::ShortcutService::instance().onSummon();
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    QVERIFY(QTest::qWaitForWindowActive(&window));
  }

  void qtTextsAreChinese() {
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm")) {
      QSKIP("Qt's Chinese translation is not installed");
    }
    useChinese(*QCoreApplication::instance());
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("取消"));
  }

  void quitStopsTheStartedServerAndExitsWithZero() {
    QTemporaryDir dir;
    QFile program(dir.path() + "/orbilune-server");
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\nexec sleep 60\n");
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    services::BackendRuntimeService backend(options(dir.path(), freePort()));
    backend.initialize();
    QVERIFY(QTest::qWaitFor([&] { return backend.childPid() > 0; }, 10000));
    const qint64 child = backend.childPid();
    QVERIFY(alive(child));
    QTimer::singleShot(0, [&backend] { quitApp(backend); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!alive(child));
  }

  void quitLeavesAnAdoptedServerRunning() {
    // Any listener that is not ours is only talked to, never stopped.
    QTcpServer adopted;
    QVERIFY(adopted.listen(QHostAddress::LocalHost, 0));
    services::BackendRuntimeService backend(options(QStringLiteral("/nonexistent"), adopted.serverPort()));
    QTimer::singleShot(0, [&backend] { quitApp(backend); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(adopted.isListening());
    QCOMPARE(backend.childPid(), 0);
  }
};

QTEST_MAIN(DesktopStartTest)
#include "desktop_start_test.moc"
