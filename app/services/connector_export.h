#pragma once
// The disk side of the local exports: one item export as a single step
// (name chosen, Markdown written, index read, merged and written, nothing
// awaited in between, so exports on the UI thread never interleave), and
// the index files read back.

#include <QDateTime>
#include <QString>

#include <vector>

#include "app/files/export_fs.h"
#include "app/services/delivery_logic.h"

namespace orbilune::app::services {

// "<root>/connector_exports/content_assets", joined with the platform's
// separator as the server joins it.
QString connectorExportDirectory(const QString& sandboxRoot);

// Writes item into dir (made when missing) and records it first in
// exports_index.json. The name is the item's base name and ".md"; when a
// file of another item (or one no record names, or a link) holds that
// name, "_2", "_3", … go before ".md". A damaged index fails the export
// after the Markdown is written, leaving the index as it was.
files::ExportFsResult<ConnectorExportResult> writeItemExport(files::ExportFs& fs, const QString& dir,
                                                             const ItemExport& item);

// indexName's records in dir, newest first; none when the file is not
// there, blank or no array. A read or parse failure is the error.
files::ExportFsResult<std::vector<ConnectorExportRecord>> readExportIndex(const files::ExportFs& fs,
                                                                          const QString& dir,
                                                                          const QString& indexName,
                                                                          const QDateTime& now);

}  // namespace orbilune::app::services
