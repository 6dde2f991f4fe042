/*
 * Counts the entries of the two index files by kind. readExportIndexCounts does the work on the
 * calling thread, and loadExportIndexCounts runs it on a pool thread and completes the pending
 * result on the application object's thread. A missing or blank index adds nothing, while one that
 * cannot be read or parsed empties the whole result.
 */
#include "app/services/export_index_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <optional>

#include "app/core/json.h"
#include "app/models/json_read.h"
#include "app/files/capped_file_reader.h"

namespace orbilune::app::services {

namespace {

// list means only that the text parsed; the root may be any JSON value, so the callers test for an
// array.
enum class Index { absent, list, failed };

// The file's JSON when it is there and not blank; a missing file or a
// blank one is absent, anything that cannot be read whole is a failure.
Index readIndex(const QString& path, core::Json& out) {
  const files::CappedRead r = files::readCappedFile(path, kExportIndexCap);
  if (!r) return r.error() == files::FileReadError::missing ? Index::absent : Index::failed;
  // A file beyond the cap counts as failed, since counts from a part of it would be too low.
  if (r->truncated) return Index::failed;
  const QByteArray text = r->bytes.trimmed();
  if (text.isEmpty()) return Index::absent;
  out = core::Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
  return out.is_discarded() ? Index::failed : Index::list;
}

}  // namespace

ExportIndexCounts readExportIndexCounts(const QString& directory) {
  ExportIndexCounts counts;
  const QDir dir(directory);
  core::Json exports;
  switch (readIndex(dir.filePath(QStringLiteral("exports_index.json")), exports)) {
    case Index::failed:
      return {};
    case Index::absent:
      break;
    case Index::list:
      if (!exports.is_array()) break;
      for (const core::Json& item : exports) {
        if (!item.is_object()) continue;
        // A missing or null type counts as a content asset, as in ConnectorExportRecord::fromJson.
        // An empty or unknown one is counted nowhere.
        QString type = QStringLiteral("content_asset");
        if (auto it = item.find("export_type"); it != item.end() && !it->is_null()) type = models::textForm(*it).trimmed();
        if (type == QLatin1String("content_asset")) ++counts.contentAssetExports;
        else if (type == QLatin1String("lead")) ++counts.leadExports;
        else if (type == QLatin1String("playbook_run")) ++counts.playbookRunExports;
      }
  }
  core::Json reports;
  switch (readIndex(dir.filePath(QStringLiteral("delivery_reports_index.json")), reports)) {
    case Index::failed:
      // Drops the counts already taken from the first index too, so a result never mixes one
      // file's numbers with another's failure.
      return {};
    case Index::absent:
      break;
    case Index::list:
      if (!reports.is_array()) break;
      for (const core::Json& item : reports) counts.deliveryReports += item.is_object() ? 1 : 0;
  }
  return counts;
}

core::Pending<ExportIndexCounts, Never> loadExportIndexCounts(const QString& directory) {
  core::Completer<ExportIndexCounts, Never> done;
  // The directory is captured by value because the caller's string may be gone before the task
  // runs.
  QThreadPool::globalInstance()->start([done, directory]() mutable {
    const ExportIndexCounts counts = readExportIndexCounts(directory);
    // Queued, so complete runs from the event loop of the application object's thread and not on
    // the worker.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, counts]() mutable { done.complete(counts); }, Qt::QueuedConnection);
  });
  return done.pending();
}

}  // namespace orbilune::app::services
