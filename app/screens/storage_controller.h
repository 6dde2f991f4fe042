#pragma once
// The storage flow of the settings page: the cache folder's and the chat
// database's sizes, and emptying the cache folder.

#include <QString>

#include <optional>

#include "app/core/state_notifier.h"
#include "app/services/storage_usage_service.h"

namespace orbilune::app::screens {

struct StorageState {
  std::optional<services::StorageUsage> usage;  // nothing until measured
  bool clearing = false;
  bool operator==(const StorageState&) const = default;
};

class StorageController : public core::StateNotifier<StorageState> {
  Q_OBJECT
 public:
  // Measures at once.
  explicit StorageController(services::StorageUsageService& storage, QObject* parent = nullptr);
  void clearCache();

 signals:
  void cleared();

 private:
  services::StorageUsageService& storage_;
};

}  // namespace orbilune::app::screens
