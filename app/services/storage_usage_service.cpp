/*
 * Measures the cache folder and the chat database file, and empties the cache folder on request.
 * The constructor fills in missing paths once; measure() and clearCache() then copy the options
 * into a job for the global thread pool, so a job does not depend on the service object. Each
 * result is posted to the application object's thread and completed there, which needs a
 * QCoreApplication with a running event loop.
 */
#include "app/services/storage_usage_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

namespace orbilune::app::services {

namespace {

// Regular files only; links are not followed, so a link out of the cache
// counts (and is removed) as the link alone.
std::int64_t folderBytes(const QString& dir) {
  std::int64_t total = 0;
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (!info.isSymLink()) total += info.size();
  }
  return total;
}

void emptyFolder(const QString& dir) {
  const QDir root(dir);
  // QDir takes an empty path as the working directory, so without this check an empty setting
  // would empty that folder.
  if (dir.isEmpty() || !root.exists()) return;
  for (const QFileInfo& entry :
       root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    // isDir() follows links, hence the second test.
    if (entry.isDir() && !entry.isSymLink()) {
      QDir(entry.filePath()).removeRecursively();
    } else {
      QFile::remove(entry.filePath());
    }
  }
}

StorageUsage measureNow(const StorageUsageOptions& o) {
  StorageUsage usage;
  usage.cacheBytes = o.cacheDir.isEmpty() ? 0 : folderBytes(o.cacheDir);
  const QFileInfo db(o.databasePath);
  // A missing file, or a path that names a folder, counts as 0.
  usage.databaseBytes = db.isFile() ? db.size() : 0;
  return usage;
}

template <class F>
core::Pending<StorageUsage, Never> offThread(F work) {
  core::Completer<StorageUsage, Never> done;
  QThreadPool::globalInstance()->start([done, work = std::move(work)]() mutable {
    const StorageUsage usage = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, usage]() mutable { done.complete(usage); }, Qt::QueuedConnection);
  });
  return done.pending();
}

}  // namespace

QString formatStorageSize(std::int64_t bytes) {
  constexpr double kKB = 1024.0;
  // The unit is chosen on the unrounded byte count: 1536 is below 1024 * 1024 and gives
  // qRound(1.5), "2 KB", while 1572864 gives "1.5 MB".
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  if (bytes < 1024 * 1024) return QString::number(qRound(double(bytes) / kKB)) + QStringLiteral(" KB");
  if (bytes < std::int64_t(1024) * 1024 * 1024) return QString::number(double(bytes) / (kKB * kKB), 'f', 1) + QStringLiteral(" MB");
  return QString::number(double(bytes) / (kKB * kKB * kKB), 'f', 1) + QStringLiteral(" GB");
}

StorageUsageService::StorageUsageService(StorageUsageOptions options) : options_(std::move(options)) {
  if (options_.cacheDir.isEmpty()) options_.cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (options_.databasePath.isEmpty()) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty()) options_.databasePath = QDir(documents).filePath(QStringLiteral("orbilune/data/chat_history.db"));
  }
}

core::Pending<StorageUsage, Never> StorageUsageService::measure() const {
  return offThread([o = options_] { return measureNow(o); });
}

core::Pending<StorageUsage, Never> StorageUsageService::clearCache() const {
  return offThread([o = options_] {
    emptyFolder(o.cacheDir);
    // Measured in the same job after the removal, so entries that could not be deleted still
    // count.
    return measureNow(o);
  });
}

}  // namespace orbilune::app::services
