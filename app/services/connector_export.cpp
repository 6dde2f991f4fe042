/*
 * Puts one item export on disk and reads index files back. writeItemExport makes the folder, picks
 * a free name, writes the Markdown and then rewrites the index with the new record in front, so a
 * record is added only once its file is written. readExportIndex gives the records sorted by time.
 * Both start from readIndexInOrder, which takes a missing index for an empty one.
 */
#include "app/services/connector_export.h"

#include <QDir>

#include <algorithm>

namespace orbilune::app::services {

namespace {

using files::ExportFsError;

QString joinedPath(const QString& dir, const QString& name) { return dir + QDir::separator() + name; }

// The index as it stands: records, or why it cannot be used.
files::ExportFsResult<std::vector<ConnectorExportRecord>> readIndexInOrder(const files::ExportFs& fs,
                                                                            const QString& path,
                                                                            const QDateTime& now) {
  if (!fs.exists(path)) return std::vector<ConnectorExportRecord>{};
  const auto text = fs.readUtf8(path);
  if (!text) return std::unexpected(text.error());
  auto records = parseIndexTolerant(*text, now);
  // The parser's message travels as Kind::other, the kind whose text exportFailureMessage shows.
  if (!records) return std::unexpected(ExportFsError{ExportFsError::Kind::other, records.error()});
  return std::move(*records);
}

}  // namespace

QString connectorExportDirectory(const QString& sandboxRoot) {
  return joinedPath(joinedPath(sandboxRoot, QStringLiteral("connector_exports")), QStringLiteral("content_assets"));
}

files::ExportFsResult<ConnectorExportResult> writeItemExport(files::ExportFs& fs, const QString& dir,
                                                             const ItemExport& item) {
  const auto created = fs.mkpath(dir);
  if (!created) return std::unexpected(created.error());
  const QString indexPath = joinedPath(dir, kExportsIndexName);
  // Refused before any Markdown is written, so this case leaves no file without a record.
  if (fs.isSymLink(indexPath)) {
    return std::unexpected(ExportFsError{ExportFsError::Kind::refused, indexPath + QStringLiteral(": is a symbolic link")});
  }
  const QDateTime now = item.record.exportedAt;
  // A failed read is held here, not returned yet: the Markdown is still written, and the error
  // comes after it.
  const auto old = readIndexInOrder(fs, indexPath, now);

  // Re-exporting an item within its minute replaces its own file; any
  // other file at that name is kept, evidence of another export.
  auto ownFile = [&](const QString& path) {
    // Without a readable index no file can be shown to be this item's, so a taken name is passed
    // over.
    if (!old) return false;
    return std::any_of(old->begin(), old->end(), [&](const ConnectorExportRecord& r) {
      return r.filePath == path && r.assetId == item.record.assetId && r.exportType == item.record.exportType;
    });
  };
  QString fileName = item.baseName + QStringLiteral(".md");
  QString filePath = joinedPath(dir, fileName);
  // With "Plan_20261214_0907.md" held by another item and "_2" free, n = 2 gives
  // "Plan_20261214_0907_2.md". A link is passed over even when a record names it.
  for (int n = 2; fs.isSymLink(filePath) || (fs.exists(filePath) && !ownFile(filePath)); ++n) {
    fileName = item.baseName + u'_' + QString::number(n) + QStringLiteral(".md");
    filePath = joinedPath(dir, fileName);
  }
  if (auto wrote = fs.writeAtomic(filePath, item.markdown.toUtf8()); !wrote) return std::unexpected(wrote.error());
  if (!old) return std::unexpected(old.error());

  ConnectorExportRecord record = item.record;
  record.fileName = fileName;
  record.filePath = filePath;
  // mergeIndex drops the old record of the same path, so a re-export moves its entry to the front
  // instead of doubling it.
  if (auto wrote = fs.writeAtomic(indexPath, serializeIndex(mergeIndex(*old, record))); !wrote)
    return std::unexpected(wrote.error());
  return ConnectorExportResult{std::move(record), *created};
}

files::ExportFsResult<std::vector<ConnectorExportRecord>> readExportIndex(const files::ExportFs& fs,
                                                                          const QString& dir,
                                                                          const QString& indexName,
                                                                          const QDateTime& now) {
  auto records = readIndexInOrder(fs, joinedPath(dir, indexName), now);
  if (records) {
    // Stable, so records of equal time keep their file order, in which the later written comes
    // first.
    std::stable_sort(records->begin(), records->end(),
                     [](const auto& a, const auto& b) { return a.exportedAt > b.exportedAt; });
  }
  return records;
}

}  // namespace orbilune::app::services
