#pragma once
// The evidence of delivery the desktop app leaves on disk: the Markdown
// exports and the two index files it writes into the export directory below
// the sandbox directory. The server only reads them, and only ever reports
// flags, counts, the paths and the index's own texts, never a file's content.
//
// Every file is read through fs::readRegularFile with kMaxEvidenceFileBytes:
// a FIFO, device or directory at one of these paths, or a larger file, counts
// as a failed read and never holds the request up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::delivery {

// Far above any Markdown export or index the app writes (at most 20 records).
inline constexpr std::uintmax_t kMaxEvidenceFileBytes = 16u << 20;

inline constexpr std::string_view kExportIndexFile = "exports_index.json";
inline constexpr std::string_view kReportIndexFile = "delivery_reports_index.json";

// What the server reads of one index record; absent keys and nulls are "".
struct ConnectorRecord {
  std::string FilePath;
  std::string ExportedAt;
  std::string ExportType;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = ConnectorRecord;
    return std::tuple{json::field("file_path", &R::FilePath), json::field("exported_at", &R::ExportedAt),
                      json::field("export_type", &R::ExportType)};
  }
};

// The records of an index file's text: a JSON array of objects (a null
// element is a record of empty texts). Anything else, a non-text value in one
// of the three keys included, gives none.
std::optional<std::vector<ConnectorRecord>> parseConnectorIndex(std::string_view text);

// The latest record with a file path: walked from the last to the first, a
// record is taken when its exported_at text is not less than the best so far,
// so of equal times the one nearest the start wins. Its path and time as
// stored, its type trimmed; none when no record has a path.
std::optional<ConnectorRecord> latestConnectorRecord(const std::vector<ConnectorRecord>& records);

// Whether path is not blank and names an existing directory.
bool dirExists(const std::string& path);

// What the content of an export shows, by its export type.
struct ExportQuality {
  bool hasRequiredFields = false;
  bool hasMinimumBody = false;
  int64_t lineCount = 0;  // lines that are not blank
  int64_t byteCount = 0;  // of the trimmed content, in UTF-8 bytes
};
ExportQuality judgeExport(std::string_view content, std::string_view exportType);

struct ConnectorSummary {
  std::string ExportDirectory;
  bool ExportDirectoryExists = false;
  std::string IndexFilePath;
  bool IndexFileExists = false;
  bool IndexFileReadable = false;
  std::string ReportIndexFilePath;
  bool ReportIndexFileExists = false;
  bool ReportIndexFileReadable = false;
  int64_t RecentExports = 0;
  int64_t RecentDeliveryReports = 0;
  std::string LastExportAt;
  std::string LatestFilePath;
  std::string LatestExportType;
  bool LatestFileExists = false;
  bool LatestFileHasRequiredFields = false;
  bool LatestFileHasMinimumBody = false;
  int64_t LatestFileLineCount = 0;
  int64_t LatestFileCharacterCount = 0;
  bool QualityReady = false;
  bool Ready = false;

  static constexpr auto fields() {
    namespace json = platform::json;
    using S = ConnectorSummary;
    return std::tuple{json::field("export_directory", &S::ExportDirectory),
                      json::field("export_directory_exists", &S::ExportDirectoryExists),
                      json::field("index_file_path", &S::IndexFilePath),
                      json::field("index_file_exists", &S::IndexFileExists),
                      json::field("index_file_readable", &S::IndexFileReadable),
                      json::field("report_index_file_path", &S::ReportIndexFilePath),
                      json::field("report_index_file_exists", &S::ReportIndexFileExists),
                      json::field("report_index_file_readable", &S::ReportIndexFileReadable),
                      json::field("recent_exports", &S::RecentExports),
                      json::field("recent_delivery_reports", &S::RecentDeliveryReports),
                      json::field("last_export_at", &S::LastExportAt),
                      json::field("latest_file_path", &S::LatestFilePath),
                      json::field("latest_export_type", &S::LatestExportType),
                      json::field("latest_file_exists", &S::LatestFileExists),
                      json::field("latest_file_has_required_fields", &S::LatestFileHasRequiredFields),
                      json::field("latest_file_has_minimum_body", &S::LatestFileHasMinimumBody),
                      json::field("latest_file_line_count", &S::LatestFileLineCount),
                      json::field("latest_file_character_count", &S::LatestFileCharacterCount),
                      json::field("quality_ready", &S::QualityReady),
                      json::field("ready", &S::Ready)};
  }
};

// The connector block for the sandbox directory as the server holds it now
// (untrimmed; blank means none). The same for every workspace.
ConnectorSummary connectorDashboardSummary(const std::string& sandboxDir);

}  // namespace orbilune::service::workspace::delivery
