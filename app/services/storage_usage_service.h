#pragma once
// The settings' storage figures: the size of the app's cache folder (what
// it can rebuild, e.g. Qt's network cache) and of the local chat database
// file, and emptying the cache folder. The file work runs on a pool thread.

#include <QString>

#include <cstdint>

#include "app/core/pending.h"
#include "app/services/local_config_service.h"

namespace orbilune::app::services {

struct StorageUsageOptions {
  QString cacheDir;      // empty: QStandardPaths::CacheLocation
  QString databasePath;  // empty: Documents/orbilune/data/chat_history.db
};

struct StorageUsage {
  std::int64_t cacheBytes = 0;
  std::int64_t databaseBytes = 0;
  bool operator==(const StorageUsage&) const = default;
};

// "512 B", "3 KB", "1.5 MB", "2.0 GB".
QString formatStorageSize(std::int64_t bytes);

class StorageUsageService {
 public:
  explicit StorageUsageService(StorageUsageOptions options = {});
  const StorageUsageOptions& options() const { return options_; }

  core::Pending<StorageUsage, Never> measure() const;
  // Removes everything inside the cache folder (the folder stays), then
  // measures again.
  core::Pending<StorageUsage, Never> clearCache() const;

 private:
  StorageUsageOptions options_;
};

}  // namespace orbilune::app::services
