#pragma once
// The local delivery evidence as files: the index record, the file names,
// the three Markdown layouts of an item export, the index files' exact
// byte form and the texts of an export's outcome. Everything here is pure;
// the disk is the export writer's (connector_export.h).

#include <QDateTime>
#include <QString>

#include <expected>
#include <optional>
#include <vector>

#include "app/core/json.h"
#include "app/files/export_fs.h"
#include "app/models/content_asset_item.h"
#include "app/models/lead_item.h"
#include "app/services/report_export_files.h"
#include "app/services/saas_service.h"

namespace orbilune::app::services {

inline constexpr int kExportIndexKeep = 20;

// One entry of an index file; every member is written as a JSON string.
struct ConnectorExportRecord {
  QString assetId;
  QString assetTitle;
  QString fileName;
  QString filePath;  // identifies the record
  QDateTime exportedAt;
  QString exportType = QStringLiteral("content_asset");
  QString clientName;
  QString deliveryPeriod;
  QString ownerName;
  QString deliveryScope;
  QString acceptanceNotes;
  // The exported_at text as read, kept so a rewrite of the index leaves
  // another writer's record (six fraction digits, say) as it was.
  QString exportedAtText;

  // Missing keys read as empty, export_type as "content_asset", an
  // exported_at that is missing or no date as now.
  static ConnectorExportRecord fromJson(const core::Json& json, const QDateTime& now);
  core::Json toJson() const;

  QString displayType() const;
  bool isDeliveryReport() const { return exportType == QStringLiteral("delivery_report"); }
  QString deliveryMetaSummary() const;
  QString deliveryScopeLine() const;
  QString acceptanceNotesLine() const;
  QString handoffText() const;
  bool operator==(const ConnectorExportRecord&) const = default;
};

struct ConnectorExportResult {
  ConnectorExportRecord record;
  bool directoryCreated = false;
};

// The nine characters no file system takes, control characters and DEL
// become "_", each run of whitespace one "_"; trimmed; at most 60 UTF-16
// units (a pair never split); "content_asset" when nothing is left.
QString sanitizeFileName(const QString& text);
// "20261214_0907".
QString formatTimestamp(const QDateTime& local);
// "2026-12-14T09:07:05.123": local, no zone.
QString formatExportedAt(const QDateTime& local);

QString buildContentAssetMarkdown(const models::ContentAssetItem& asset, const QString& brandName,
                                  const QString& planTitle, const QDateTime& exportedAt);
QString buildLeadMarkdown(const QString& brandName, const models::LeadItem& lead, const QString& sourceAssetTitle,
                          const QDateTime& exportedAt);
QString buildPlaybookRunMarkdown(const PlaybookItem& playbook, const PlaybookRunItem& run,
                                 const QDateTime& exportedAt);

// What an item export writes, before the disk decides the final name.
struct ItemExport {
  QString baseName;  // the file name without a "_N" and ".md"
  QString markdown;
  ConnectorExportRecord record;  // file name and path still empty
};
ItemExport contentAssetExport(const models::ContentAssetItem& asset, const QString& brandName,
                              const QString& planTitle, const QDateTime& now);
ItemExport leadExport(const QString& brandName, const models::LeadItem& lead, const QString& sourceAssetTitle,
                      const QDateTime& now);
ItemExport playbookRunExport(const PlaybookItem& playbook, const PlaybookRunItem& run, const QDateTime& now);

// The new record first, then the old ones whose file_path no earlier one
// has, the first 20.
std::vector<ConnectorExportRecord> mergeIndex(const std::vector<ConnectorExportRecord>& old,
                                              const ConnectorExportRecord& added);
// The index file's bytes: a two-space indented array, keys in order, raw
// UTF-8, no final line feed.
QByteArray serializeIndex(const std::vector<ConnectorExportRecord>& records);
// The records of an index text in file order: blank text, or JSON that is
// no array, gives none; elements that are no object are skipped. Text that
// is no JSON gives the parser's message.
std::expected<std::vector<ConnectorExportRecord>, QString> parseIndexTolerant(const QString& text,
                                                                             const QDateTime& now);

QString exportSuccessMessage(const ConnectorExportResult& result);
QString exportFailureMessage(const files::ExportFsError& error);
// The path's folder; "" for a blank path, "." for a bare file name.
QString parentDirectory(const QString& path);

}  // namespace orbilune::app::services
