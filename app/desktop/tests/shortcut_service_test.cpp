// The summon key: Control+Shift+M, system-wide, a fresh id each time; on a
// display without global hot keys (offscreen) registering fails with its
// line and no key is held.
#include <QTest>
#include <QUuid>

#include "app/desktop/shortcut_service.h"
#include "app/desktop/tests/log_capture.h"

using namespace orbilune::app;
using desktop::ShortcutService;

class ShortcutServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void summonKeyIsControlShiftM() {
    const desktop::HotKey a = ShortcutService::summonHotKey();
    const desktop::HotKey b = ShortcutService::summonHotKey();
    QCOMPARE(a.key, Qt::Key_M);
    QCOMPARE(a.modifiers, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(a.systemWide);
    QCOMPARE(a.identifier.size(), 36);
    QCOMPARE(QUuid::fromString(a.identifier).version(), QUuid::Random);
    QVERIFY(a.identifier != b.identifier);
  }

  void offscreenRegistrationFailsAndIsLogged() {
    desktop::testing::LogCapture log;
    ShortcutService service;
    int summoned = 0;
    service.onSummon = [&] { ++summoned; };
    service.init();
    const QStringList lines = log.starting("[ShortcutService]");
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("[ShortcutService] Failed to register hotkey: no X11 display"), qPrintable(lines[0]));
    QVERIFY(!service.hotKey().isRegistered());
    // Stray native events are not the key.
    xcbLikeEvent(service);
    QCOMPARE(summoned, 0);
  }

 private:
  static void xcbLikeEvent(ShortcutService& service) {
    unsigned char bytes[32] = {2 /* key press */, 58};
    qintptr result = 0;
    QVERIFY(!service.hotKey().nativeEventFilter("xcb_generic_event_t", bytes, &result));
  }
};

QTEST_MAIN(ShortcutServiceTest)
#include "shortcut_service_test.moc"
