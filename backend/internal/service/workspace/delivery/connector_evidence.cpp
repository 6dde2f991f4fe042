/*
 * Judges from files on disk whether the desktop app has delivered usable work. The summary builds
 * the paths, reads the two index files, parses their records, picks the latest record across both,
 * then reads the file it names and measures it. Each step tolerates the failure of the one before:
 * a missing file or malformed index becomes false flags, zero counts or empty texts, never an
 * error. The readiness flags are therefore computed last, from the fields already filled in.
 */
#include "internal/service/workspace/delivery/connector_evidence.h"

#include <filesystem>
#include <utility>

#include "pkg/platform/fs/file.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

namespace fs = platform::fs;
using platform::trimSpace;

namespace {

constexpr std::string_view kLeadType = "lead";
constexpr std::string_view kReportType = "delivery_report";
constexpr std::string_view kDefaultType = "content_asset";

bool blank(std::string_view s) { return trimSpace(s).empty(); }

// One evidence file: whether it was read, and its content when it was.
struct EvidenceFile {
  bool exists = false;
  bool readable = false;
  std::string content;
};

// An empty path, which a blank sandbox directory produces, and a failed read both give the
// default, all false. A file holding only white space exists but is not readable.
EvidenceFile readEvidence(const std::string& path) {
  if (path.empty()) return {};
  auto text = fs::readRegularFile(path, kMaxEvidenceFileBytes);
  if (!text) return {};
  // Worked out before the text is moved into the result.
  const bool readable = !blank(*text);
  return {.exists = true, .readable = readable, .content = std::move(*text)};
}

// The records of a readable index, or none.
std::vector<ConnectorRecord> recordsOf(const EvidenceFile& index) {
  // A malformed index also yields no records, yet its readable flag stays true, because that flag
  // only says the file had some text.
  if (!index.readable) return {};
  return parseConnectorIndex(index.content).value_or(std::vector<ConnectorRecord>{});
}

struct Minimum {
  int64_t lines;
  int64_t bytes;
};

// The least number of non-blank lines and trimmed bytes, both inclusive. An unknown type falls to
// the last and strictest pair: 12 lines and 260 bytes pass as a report but fail as a content
// asset.
Minimum minimumFor(std::string_view exportType) {
  if (exportType == kLeadType) return {10, 120};
  if (exportType == kReportType) return {12, 240};
  return {12, 300};
}

}  // namespace

std::optional<std::vector<ConnectorRecord>> parseConnectorIndex(std::string_view text) {
  auto elements = platform::json::arrayElements(text, "records");
  if (!elements) return std::nullopt;
  std::vector<ConnectorRecord> out;
  out.reserve(elements->size());
  for (const std::string& element : *elements) {
    auto rec = platform::json::readRecord<ConnectorRecord>(element, "connector.ExportRecord");
    // One bad element discards the whole index, so nine good records and one bad one count as
    // none.
    if (!rec) return std::nullopt;
    out.push_back(std::move(*rec));
  }
  return out;
}

// Times are compared as text, which matches time order only while the stamps share one format and
// zone. For A 10:00, B 10:00, C 09:00 the walk takes C, then B, then A, and A is returned.
std::optional<ConnectorRecord> latestConnectorRecord(const std::vector<ConnectorRecord>& records) {
  const ConnectorRecord* best = nullptr;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (blank(it->FilePath)) continue;
    if (!best || it->ExportedAt >= best->ExportedAt) best = &*it;
  }
  if (!best) return std::nullopt;
  ConnectorRecord out = *best;
  out.ExportType = std::string(trimSpace(out.ExportType));
  return out;
}

bool dirExists(const std::string& path) {
  if (blank(path)) return false;
  auto info = fs::stat(path);
  return info && info->isDirectory;
}

ExportQuality judgeExport(std::string_view content, std::string_view exportType) {
  ExportQuality q;
  // Looked for anywhere in the content, not just at the start of a line, and also found inside "##
  // ".
  const bool heading = content.contains("# ");
  if (exportType == kLeadType) {
    q.hasRequiredFields = heading && platform::toLowerUnicode(content).contains("lead");
  } else if (exportType == kReportType) {
    q.hasRequiredFields = heading && content.contains("## ");
  } else {
    q.hasRequiredFields = heading && (content.contains("##") || platform::toLowerUnicode(content).contains("title"));
  }
  // Bytes, not characters: a common Chinese character takes three bytes in UTF-8, so 300 bytes is
  // about 100 of them.
  q.byteCount = static_cast<int64_t>(trimSpace(content).size());
  // Walks the lines, the last one included even without a newline. "a", an empty line and "b"
  // count as 2. After a final newline, start equals the size, which substr accepts, and the empty
  // rest is not counted.
  for (std::size_t start = 0;;) {
    const std::size_t end = content.find('\n', start);
    if (!blank(content.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start))) {
      ++q.lineCount;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const Minimum min = minimumFor(exportType);
  q.hasMinimumBody = q.lineCount >= min.lines && q.byteCount >= min.bytes;
  return q;
}

ConnectorSummary connectorDashboardSummary(const std::string& sandboxDir) {
  ConnectorSummary s;
  if (!blank(sandboxDir)) {
    // The untrimmed text, as the app joins it.
    const std::filesystem::path dir = std::filesystem::path(sandboxDir) / "connector_exports" / "content_assets";
    s.ExportDirectory = dir.string();
    s.IndexFilePath = (dir / kExportIndexFile).string();
    s.ReportIndexFilePath = (dir / kReportIndexFile).string();
  }
  const EvidenceFile index = readEvidence(s.IndexFilePath);
  const EvidenceFile reports = readEvidence(s.ReportIndexFilePath);
  s.IndexFileExists = index.exists;
  s.IndexFileReadable = index.readable;
  s.ReportIndexFileExists = reports.exists;
  s.ReportIndexFileReadable = reports.readable;
  s.ExportDirectoryExists = dirExists(s.ExportDirectory);

  const std::vector<ConnectorRecord> exports = recordsOf(index);
  const std::vector<ConnectorRecord> reportRecords = recordsOf(reports);
  s.RecentExports = static_cast<int64_t>(exports.size());
  s.RecentDeliveryReports = static_cast<int64_t>(reportRecords.size());

  const std::optional<ConnectorRecord> latestExport = latestConnectorRecord(exports);
  const std::optional<ConnectorRecord> latestReport = latestConnectorRecord(reportRecords);
  std::optional<ConnectorRecord> latest;
  // A report not older than the newest export wins (an empty time is the least).
  if (latestReport && (!latestExport || latestReport->ExportedAt >= latestExport->ExportedAt)) {
    latest = latestReport;
    // An untyped report must be named here, or the default set below would have it judged as a
    // content asset.
    if (latest->ExportType.empty()) latest->ExportType = std::string(kReportType);
  } else {
    latest = latestExport;
  }
  s.LatestExportType = std::string(kDefaultType);
  if (latest) {
    s.LatestFilePath = latest->FilePath;
    s.LastExportAt = latest->ExportedAt;
    if (!latest->ExportType.empty()) s.LatestExportType = latest->ExportType;
  }

  // With no latest record the path is empty, so nothing is read and the quality fields keep their
  // false and zero defaults.
  const EvidenceFile file = readEvidence(s.LatestFilePath);
  s.LatestFileExists = file.exists;
  if (file.exists) {
    const ExportQuality q = judgeExport(file.content, s.LatestExportType);
    s.LatestFileHasRequiredFields = q.hasRequiredFields;
    s.LatestFileHasMinimumBody = q.hasMinimumBody;
    s.LatestFileLineCount = q.lineCount;
    s.LatestFileCharacterCount = q.byteCount;
  }
  s.QualityReady = s.LatestFileExists && s.LatestFileHasRequiredFields && s.LatestFileHasMinimumBody;
  // A good latest file is not enough: the export directory must exist as well.
  s.Ready = s.ExportDirectoryExists && s.QualityReady && (s.IndexFileReadable || s.ReportIndexFileReadable);
  return s;
}

}  // namespace orbilune::service::workspace::delivery
