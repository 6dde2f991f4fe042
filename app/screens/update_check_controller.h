#pragma once
// The update check flow of the settings page: one check of the product's
// feed at a time, its answer or its error.

#include <QString>

#include <optional>

#include "app/core/state_notifier.h"
#include "app/services/update_service.h"

namespace orbilune::app::screens {

struct UpdateCheckState {
  bool checking = false;
  std::optional<services::AppUpdateInfo> info;
  std::optional<QString> error;
};

class UpdateCheckController : public core::StateNotifier<UpdateCheckState> {
  Q_OBJECT
 public:
  explicit UpdateCheckController(services::UpdateService& updates, QObject* parent = nullptr);
  void check();

 private:
  services::UpdateService& updates_;
};

}  // namespace orbilune::app::screens
