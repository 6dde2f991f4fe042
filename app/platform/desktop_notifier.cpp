/*
 * Checks once, at start, that the desktop can show notifications, and returns the reason as text
 * when it cannot. Windows gets the process's app id set; a D-Bus build asks the session bus
 * instead and changes nothing there.
 */
#include "app/platform/desktop_notifier.h"

#if defined(Q_OS_WIN)
// clang-format off
#include <windows.h>
#include <shobjidl.h>
// clang-format on
#elif defined(ORBILUNE_HAVE_DBUS)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#endif

namespace orbilune::app::platform {

std::expected<void, QString> DesktopNotifier::setUp(const QString& appName, ShortcutPolicy shortcut) {
#if defined(Q_OS_WIN)
  // The start-menu shortcut that toasts need is the installer's to make.
  Q_UNUSED(shortcut);
  const HRESULT hr = SetCurrentProcessExplicitAppUserModelID(reinterpret_cast<PCWSTR>(appName.utf16()));
  if (FAILED(hr)) return std::unexpected(QStringLiteral("cannot set the app id (0x%1)").arg(hr, 8, 16, QChar('0')));
  return {};
#elif defined(ORBILUNE_HAVE_DBUS)
  Q_UNUSED(appName);
  Q_UNUSED(shortcut);
  const QString service = QStringLiteral("org.freedesktop.Notifications");
  const QString missing = QStringLiteral("no notification service on the session bus");
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The bus interface is null without a connection, so both are tested before it is used.
  if (!bus.isConnected() || !bus.interface()) return std::unexpected(missing);
  if (bus.interface()->isServiceRegistered(service).value()) return {};
  // A service that is not running still counts if the bus can start it on demand, so the
  // activatable names are asked before giving up.
  const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
  if (activatable.isValid() && activatable.value().contains(service)) return {};
  return std::unexpected(missing);
#else
  Q_UNUSED(appName);
  Q_UNUSED(shortcut);
  return std::unexpected(QStringLiteral("no desktop notifications on this platform"));
#endif
}

}  // namespace orbilune::app::platform
