/*
 * Keeps the storage state current: construction starts a measurement, clearCache raises the
 * clearing flag, and each reply writes its usage back.
 */
#include "app/screens/storage_controller.h"

#include "app/core/guard.h"

namespace orbilune::app::screens {

StorageController::StorageController(services::StorageUsageService& storage, QObject* parent)
    : StateNotifier(StorageState{}, parent), storage_(storage) {
  storage_.measure().then(core::Guard(this), [this](const auto& r) {
    // Copying the current state keeps a clearing flag that was raised before the measurement
    // arrived.
    StorageState next = state();
    next.usage = *r;
    setState(std::move(next));
  });
}

void StorageController::clearCache() {
  StorageState next = state();
  next.clearing = true;
  setState(std::move(next));
  storage_.clearCache().then(core::Guard(this), [this](const auto& r) {
    setState(StorageState{.usage = *r, .clearing = false});
    emit cleared();
  });
}

}  // namespace orbilune::app::screens
