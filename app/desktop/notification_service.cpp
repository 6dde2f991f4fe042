/*
 * Sets up the platform's desktop notifier under the app's name and logs the outcome. init()
 * returns nothing, so a caller learns of a failure from the log alone.
 */
#include "app/desktop/notification_service.h"

#include <QDebug>

#include "app/platform/desktop_notifier.h"

namespace orbilune::app::desktop {

NotificationService& NotificationService::instance() {
  // Made on the first call; C++ guarantees that this happens once, even with several threads.
  static NotificationService service;
  return service;
}

void NotificationService::init() {
  using platform::DesktopNotifier;
  if (auto done = DesktopNotifier::setUp(QStringLiteral("Orbilune"), DesktopNotifier::ShortcutPolicy::requireCreate);
      !done) {
    qDebug().noquote() << QStringLiteral("[NotificationService] Failed to init: ") + done.error();
    return;
  }
  qDebug().noquote() << QStringLiteral("[NotificationService] Initialized");
}

}  // namespace orbilune::app::desktop
