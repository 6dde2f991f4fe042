#pragma once
// Counts of the local export index files (exports_index.json and
// delivery_reports_index.json in one folder), read through the capped
// reader: a file that is no regular file, unreadable, over 16 MiB (the
// server's own cap) or not JSON gives all four counts 0. Never fails.

#include <QString>

#include <cstdint>

#include "app/core/pending.h"
#include "app/services/local_config_service.h"

namespace orbilune::app::services {

struct ExportIndexCounts {
  int contentAssetExports = 0;
  int leadExports = 0;
  int playbookRunExports = 0;
  int deliveryReports = 0;
  bool operator==(const ExportIndexCounts&) const = default;
};

inline constexpr std::int64_t kExportIndexCap = 16 * 1024 * 1024;

// Blocking: for a worker thread or a test.
ExportIndexCounts readExportIndexCounts(const QString& directory);
// The same read on a pool thread; the result arrives on the UI thread.
core::Pending<ExportIndexCounts, Never> loadExportIndexCounts(const QString& directory);

}  // namespace orbilune::app::services
