/*
 * Turns what is found in one export folder into two summaries: an acceptance score and a short
 * health report. Data flows one way: readConnectorEvidence collects folder flags, index records
 * and the newest file's text into a ConnectorEvidence, which evaluateAcceptance and evaluateHealth
 * then read without touching the disk. The newest export's type steers the acceptance side, since
 * it selects the required markers, the minimum size and the labels. An unrecognised type is
 * handled like ordinary content throughout.
 */
#include "app/services/connector_acceptance.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

#include "app/files/capped_file_reader.h"
#include "app/services/connector_export.h"

namespace orbilune::app::services {

namespace {

// A record's file is read this far at most: a huge file or a device named
// in an index must not hold the app.
constexpr std::int64_t kLatestFileCap = 8 * 1024 * 1024;

struct Minimum {
  int lines;
  int characters;
};

// Any type not named here, "content_asset" included, gets the last row. A lead with 10 non-blank
// lines and 119 characters therefore fails on characters alone.
Minimum minimumFor(const QString& type) {
  if (type == QStringLiteral("lead")) return {10, 120};
  if (type == QStringLiteral("playbook_run")) return {12, 180};
  if (type == QStringLiteral("delivery_report")) return {40, 800};
  return {12, 300};
}

// Plain case-sensitive substring tests: neither the order of the markers nor their place in a line
// matters.
bool containsAll(const QString& text, std::initializer_list<const char16_t*> markers) {
  return std::all_of(markers.begin(), markers.end(),
                     [&](const char16_t* m) { return text.contains(QString::fromUtf16(m)); });
}

bool anyOfType(const std::vector<ConnectorExportRecord>& records, const QString& type) {
  return std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.exportType == type; });
}

QString joined(const QString& dir, const QString& name) { return dir + QDir::separator() + name; }

}  // namespace

bool ConnectorAcceptanceSummary::latestFileHasMinimumBody() const {
  const Minimum m = minimumFor(latestExportType);
  return latestFileLineCount >= m.lines && latestFileCharacterCount >= m.characters;
}

// ready() compares this count with the literal 9, so a check added or removed here needs that
// number changed too.
int ConnectorAcceptanceSummary::readyCount() const {
  const bool checks[] = {exportDirectoryExists, indexFileReadable,    hasContentExport,
                         hasLeadExport,         hasPlaybookRunExport, hasDeliveryReport,
                         latestFileExists,      latestFileHasRequiredFields, latestFileHasMinimumBody()};
  return static_cast<int>(std::count(std::begin(checks), std::end(checks), true));
}

QString ConnectorAcceptanceSummary::latestExportTypeLabel() const {
  if (latestExportType == QStringLiteral("lead")) return QStringLiteral("审核");
  if (latestExportType == QStringLiteral("playbook_run")) return QStringLiteral("SOP 执行");
  if (latestExportType == QStringLiteral("delivery_report")) return QStringLiteral("交付报告");
  return QStringLiteral("内容");
}

QString ConnectorAcceptanceSummary::requiredFieldsLabel() const {
  if (latestExportType == QStringLiteral("lead")) return QStringLiteral("审核字段完整");
  if (latestExportType == QStringLiteral("playbook_run")) return QStringLiteral("SOP 执行字段完整");
  if (latestExportType == QStringLiteral("delivery_report")) return QStringLiteral("报告字段完整");
  return QStringLiteral("文件字段完整");
}

QString ConnectorAcceptanceSummary::minimumBodyLabel() const {
  if (latestExportType == QStringLiteral("lead")) return QStringLiteral("审核内容达标");
  if (latestExportType == QStringLiteral("playbook_run")) return QStringLiteral("执行复盘达标");
  if (latestExportType == QStringLiteral("delivery_report")) return QStringLiteral("报告内容达标");
  return QStringLiteral("正文长度达标");
}

bool hasRequiredMarkers(const QString& type, const QString& text) {
  if (text.isEmpty()) return false;
  if (type == QStringLiteral("lead"))
    return containsAll(text, {u"# 发布审核：", u"- 来源内容：", u"- 复核时间：", u"- 导出时间：", u"发布上下文：", u"审核备注："});
  if (type == QStringLiteral("playbook_run"))
    return containsAll(text, {u"# SOP 执行：", u"- SOP：", u"- 执行人：", u"- 执行状态：", u"- 导出时间：", u"## 执行输入",
                              u"## 执行产出"});
  if (type == QStringLiteral("delivery_report")) {
    // Either title will do; neither contains the other, so both have to be tested.
    const bool heading = text.contains(QStringLiteral("# OrbiLune 客户交付报告")) ||
                         text.contains(QStringLiteral("# OrbiLune 客户交付复核报告"));
    return heading && containsAll(text, {u"## 总体结论", u"## 客户摘要", u"## 风险项", u"## 客户交接清单"});
  }
  return containsAll(text, {u"# ", u"## 正文", u"- 导出时间："});
}

// "a\r\n\r\nb" splits into "a\r", "\r" and "b" and counts 2. An empty text splits into one empty
// piece and counts 0.
int nonBlankLineCount(const QString& text) {
  const QStringList lines = text.split(u'\n');
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const QString& l) { return !l.trimmed().isEmpty(); }));
}

ConnectorAcceptanceSummary evaluateAcceptance(const ConnectorEvidence& e) {
  ConnectorAcceptanceSummary s;
  const bool hasNewest = !e.exports.empty();
  // Without an export record the file flag is ignored, and the type keeps its default
  // "content_asset".
  s.latestFileExists = hasNewest && e.latestFileExists;
  // With an empty text the markers are missing and both counts are 0, so a missing file costs
  // three of the nine checks at once.
  const QString text = s.latestFileExists ? e.latestText : QString();
  if (hasNewest) s.latestExportType = e.exports.front().exportType;
  s.latestFileHasRequiredFields = hasRequiredMarkers(s.latestExportType, text);
  s.exportDirectoryExists = e.directoryExists;
  // An index that exists but could not be read has an empty indexText, so it fails here just as a
  // blank one does.
  s.indexFileReadable = e.indexExists && !e.indexText.trimmed().isEmpty();
  s.latestFileLineCount = nonBlankLineCount(text);
  // Counts UTF-16 units; whitespace inside the text counts, only the ends are trimmed.
  s.latestFileCharacterCount = static_cast<int>(text.trimmed().size());
  s.hasContentExport = anyOfType(e.exports, QStringLiteral("content_asset"));
  s.hasLeadExport = anyOfType(e.exports, QStringLiteral("lead"));
  s.hasPlaybookRunExport = anyOfType(e.exports, QStringLiteral("playbook_run"));
  // Taken from the report index alone: a "delivery_report" record in the exports index does not
  // set it.
  s.hasDeliveryReport = !e.reports.empty();
  return s;
}

ConnectorHealthSummary evaluateHealth(const ConnectorEvidence& e) {
  ConnectorHealthSummary h;
  h.indexFilePath = joined(e.directory, kExportsIndexName);
  h.indexFileExists = e.indexExists;
  h.reportIndexFilePath = joined(e.directory, kDeliveryReportsIndexName);
  h.reportIndexFileExists = e.reportIndexExists;
  // Both lists are newest first, so comparing their front records is enough. Exports at 10:00 and
  // reports at 12:00 give 12:00; two empty lists leave lastExportAt unset.
  for (const auto* list : {&e.exports, &e.reports}) {
    if (list->empty()) continue;
    const QDateTime at = list->front().exportedAt;
    if (!h.lastExportAt || at > *h.lastExportAt) h.lastExportAt = at;
  }
  return h;
}

files::ExportFsResult<ConnectorEvidence> readConnectorEvidence(const files::ExportFs& fs, const QString& dir,
                                                               const QDateTime& now) {
  ConnectorEvidence e;
  e.directory = dir;
  e.directoryExists = fs.isDirectory(dir);
  const QString indexPath = joined(dir, kExportsIndexName);
  e.indexExists = fs.exists(indexPath);
  e.reportIndexExists = fs.exists(joined(dir, kDeliveryReportsIndexName));
  auto exports = readExportIndex(fs, dir, kExportsIndexName, now);
  if (!exports) return std::unexpected(exports.error());
  auto reports = readExportIndex(fs, dir, kDeliveryReportsIndexName, now);
  if (!reports) return std::unexpected(reports.error());
  e.exports = std::move(*exports);
  e.reports = std::move(*reports);
  if (e.indexExists) {
    // A failed read is no error here: the text stays empty and the evaluation reports the index as
    // not readable.
    if (auto text = fs.readUtf8(indexPath)) e.indexText = *text;
  }
  // Only the front record is tried; if its file can't be read, no older export takes its place.
  if (!e.exports.empty()) {
    const QString path = e.exports.front().filePath;
    // Names from an index any local program can edit: no remote share,
    // nothing but a regular file, and only its first 8 MiB.
    if (!files::isRemotePath(path)) {
      // For a longer file, markers and counts see only the part within the cap.
      if (const files::CappedRead read = files::readCappedFile(path, kLatestFileCap)) {
        e.latestFileExists = true;
        e.latestText = QString::fromUtf8(read->bytes);
      }
    }
  }
  return e;
}

}  // namespace orbilune::app::services
