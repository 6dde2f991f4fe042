#pragma once
// A system-wide hot key: it fires while another application has the
// focus. On X11 the key is grabbed on the root window; on Windows it is
// registered with the desktop; anywhere else registering fails.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>

namespace orbilune::app::platform {

class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit GlobalHotKey(QObject* parent = nullptr);
  ~GlobalHotKey() override;

  // Takes the key (a letter or digit key) with its modifiers for the whole
  // session; pressed() is emitted on each key-down from then on. A key
  // another program holds, a display without the facility or a second
  // registration fails with the reason.
  std::expected<void, QString> registerKey(Qt::Key key, Qt::KeyboardModifiers modifiers);
  void unregisterKey();
  bool isRegistered() const { return registered_; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  void pressed();

 private:
  bool registered_ = false;
  unsigned keycode_ = 0;
  unsigned modifiers_ = 0;  // the platform's own modifier bits
  int id_ = 0;
};

}  // namespace orbilune::app::platform
