#pragma once
// The desktop's notification facility, set up once at start. The app
// posts nothing through it yet; setting it up only checks that it is there.

#include <QString>

#include <expected>

namespace orbilune::app::platform {

class DesktopNotifier {
 public:
  enum class ShortcutPolicy { ignore, requireCreate };

  // On Linux: the session bus has (or can start) a notification service.
  // On Windows: the process carries the app's id. Elsewhere: nothing to do.
  static std::expected<void, QString> setUp(const QString& appName, ShortcutPolicy shortcut);
};

}  // namespace orbilune::app::platform
