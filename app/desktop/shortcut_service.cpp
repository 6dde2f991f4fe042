/*
 * Registers the summon key and passes its presses on: init() connects the key's signal only after
 * registration succeeds, and triggered() then runs onSummon.
 */
#include "app/desktop/shortcut_service.h"

#include <QDebug>
#include <QUuid>

namespace orbilune::app::desktop {

ShortcutService& ShortcutService::instance() {
  // Never deleted, so no QObject destructor runs at exit after the application object is gone.
  static auto* service = new ShortcutService;
  return *service;
}

HotKey ShortcutService::summonHotKey() {
  return {Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, true,
          QUuid::createUuid().toString(QUuid::WithoutBraces)};
}

void ShortcutService::init() {
  const HotKey key = summonHotKey();
  if (auto done = hotKey_.registerKey(key.key, key.modifiers); !done) {
    qDebug().noquote() << QStringLiteral("[ShortcutService] Failed to register hotkey: ") + done.error();
    return;
  }
  // A repeated init() adds no second connection, which would run onSummon twice per press.
  connect(&hotKey_, &platform::GlobalHotKey::pressed, this, &ShortcutService::triggered, Qt::UniqueConnection);
  qDebug().noquote() << QStringLiteral("[ShortcutService] Registered global hotkey");
}

void ShortcutService::triggered() {
  qDebug().noquote() << QStringLiteral("[ShortcutService] Summon hotkey triggered");
  if (onSummon) onSummon();
}

}  // namespace orbilune::app::desktop
