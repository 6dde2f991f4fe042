#pragma once
// The delivery report's files in the export folder: the records of the two
// index files (exports_index.json, delivery_reports_index.json), read back
// newest first, and the report export itself (the Markdown file and its
// record put first in delivery_reports_index.json). The file work runs on a
// pool thread; each index update is read, merged and written whole under one
// lock of this process, through a temporary file renamed over the old one,
// so two exports never lose a record and the server never reads half a file.

#include <QDateTime>
#include <QString>

#include <expected>
#include <optional>
#include <vector>

#include "app/core/json.h"
#include "app/core/pending.h"
#include "app/models/record.h"

namespace orbilune::app::services {

inline constexpr const char* kExportsIndexName = "exports_index.json";
inline constexpr const char* kDeliveryReportsIndexName = "delivery_reports_index.json";
// An index keeps its newest records only.
inline constexpr int kIndexRecordCap = 20;

// exported_at: local time with milliseconds and no zone, the form whose
// text order is time order ("2026-12-14T09:07:00.000").
struct LocalExportTime {
  bool read(const core::Json& obj, std::string_view key, std::optional<QDateTime>& out, std::string& error) const;
  core::Json write(const std::optional<QDateTime>& value) const;
};

// One record of an index file; every value is a text in the file.
struct ExportIndexRecord {
  QString assetId;
  QString assetTitle;
  QString fileName;
  QString filePath;
  // Local; none only before fromJson fills in the time of reading.
  std::optional<QDateTime> exportedAt;
  QString exportType = QStringLiteral("content_asset");
  QString clientName;
  QString deliveryPeriod;
  QString ownerName;
  QString deliveryScope;
  QString acceptanceNotes;

  static constexpr std::string_view kRecord = "ExportIndexRecord";
  static constexpr auto fields() {
    using models::field;
    using R = ExportIndexRecord;
    return std::tuple{field("asset_id", &R::assetId),
                      field("asset_title", &R::assetTitle),
                      field("file_name", &R::fileName),
                      field("file_path", &R::filePath),
                      field("exported_at", &R::exportedAt, LocalExportTime{}),
                      field("export_type", &R::exportType),
                      field("client_name", &R::clientName),
                      field("delivery_period", &R::deliveryPeriod),
                      field("owner_name", &R::ownerName),
                      field("delivery_scope", &R::deliveryScope),
                      field("acceptance_notes", &R::acceptanceNotes)};
  }
  // Tolerant: a record without a readable exported_at takes readAt.
  static ExportIndexRecord fromJson(const core::Json& json, const QDateTime& readAt);
  core::Json toJson() const { return models::writeRecord(*this); }

  bool isDeliveryReport() const { return exportType == QLatin1String("delivery_report"); }
  // "客户：… · 周期：… · 负责人：…" of the non-blank values of a report.
  QString deliveryMetaSummary() const;
  QString deliveryScopeLine() const;
  QString acceptanceNotesLine() const;
  // The hand-over text of a report record.
  QString handoffText() const;
  bool operator==(const ExportIndexRecord&) const = default;
};

using IndexRecords = std::vector<ExportIndexRecord>;

// exported_at's text form.
QString exportTimeText(const QDateTime& local);
// "20261214_0907".
QString fileStamp(const QDateTime& local);
// A piece of the report's file name: the characters a file name may not
// hold, control characters and runs of blanks become "_", at most 100 UTF-8
// bytes of whole characters (two pieces and the stamp stay inside the 255
// bytes a file name may have); "delivery" when nothing is left.
QString safeFileSegment(const QString& text);
// "delivery_report_<stamp>_<client>_<period>.md".
QString reportFileName(const QDateTime& local, const QString& clientName, const QString& deliveryPeriod);

// Blocking reads for a worker thread or a test: a missing or blank file, or
// JSON that is no array, gives no records; the object items newest first.
// Fails when the file cannot be read (no regular file, over the cap) or its
// text is no JSON.
std::expected<IndexRecords, QString> readIndexRecords(const QString& path, const QDateTime& readAt);

// What one report export writes.
struct ReportExportWrite {
  QString directory;  // made with its parents when missing
  QString fileName;
  QString text;  // written as UTF-8, replacing a file of that name
  ExportIndexRecord record;  // file_name and file_path are set from the above
};

// Blocking: the file, then the record first in delivery_reports_index.json
// (one record per file path, at most 20). An index that is no JSON fails
// the export after the file was written and is left as it was. Gives the
// record as stored.
std::expected<ExportIndexRecord, QString> writeReportExport(ReportExportWrite write);

// The same work on a pool thread; outcomes arrive on the UI thread.
core::Pending<IndexRecords, QString> readIndexRecordsAsync(const QString& path);
core::Pending<ExportIndexRecord, QString> writeReportExportAsync(ReportExportWrite write);

}  // namespace orbilune::app::services
