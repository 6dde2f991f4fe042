#pragma once
// The summon hot key Control+Shift+M: it brings the window back from
// anywhere on the desktop.

#include <QObject>
#include <QString>

#include <functional>

#include "app/platform/global_hot_key.h"

namespace orbilune::app::desktop {

struct HotKey {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  bool systemWide;
  QString identifier;  // a fresh UUID each time the key is made
};

class ShortcutService : public QObject {
  Q_OBJECT
 public:
  static ShortcutService& instance();
  // A service of its own (tests); the app uses instance().
  ShortcutService() = default;

  // Registers the summon key; a failure is logged and leaves no hot key.
  void init();

  // Run on each key-down of the hot key.
  std::function<void()> onSummon;

  static HotKey summonHotKey();
  // The facility underneath, open for tests.
  platform::GlobalHotKey& hotKey() { return hotKey_; }

 private:
  void triggered();

  platform::GlobalHotKey hotKey_;
};

}  // namespace orbilune::app::desktop
