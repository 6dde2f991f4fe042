#pragma once
// The desktop notifier, set up at start under the name "Orbilune". Nothing
// in the app posts a notification yet.

namespace orbilune::app::desktop {

class NotificationService {
 public:
  static NotificationService& instance();

  // A failure is logged; the app goes on without notifications.
  void init();
};

}  // namespace orbilune::app::desktop
