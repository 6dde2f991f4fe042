/*
 * Turns items into export records, file names and Markdown, and index records into bytes and back.
 * Each of the three export functions takes one time and uses it for the name stamp, the Markdown
 * and the record, whose file name and path stay empty until the file is placed. For the index,
 * parseIndexTolerant reads the old records, mergeIndex puts the new one in front and
 * serializeIndex gives the bytes to write. The functions share no changing state, and the current
 * time is passed in by the caller.
 */
#include "app/services/delivery_logic.h"

#include <QFileInfo>
#include <QStringList>

#include <array>
#include <string>
#include <unordered_set>

#include "app/core/format_date.h"
#include "app/models/json_read.h"

namespace orbilune::app::services {

namespace {

using core::Json;

// The index keys in their file order, with the member each holds.
constexpr std::array<std::pair<const char*, QString ConnectorExportRecord::*>, 10> kTextKeys{{
    {"asset_id", &ConnectorExportRecord::assetId},
    {"asset_title", &ConnectorExportRecord::assetTitle},
    {"file_name", &ConnectorExportRecord::fileName},
    {"file_path", &ConnectorExportRecord::filePath},
    {"export_type", &ConnectorExportRecord::exportType},
    {"client_name", &ConnectorExportRecord::clientName},
    {"delivery_period", &ConnectorExportRecord::deliveryPeriod},
    {"owner_name", &ConnectorExportRecord::ownerName},
    {"delivery_scope", &ConnectorExportRecord::deliveryScope},
    {"acceptance_notes", &ConnectorExportRecord::acceptanceNotes},
}};

// A missing key and a null both read as empty text. Other values, not just strings, go through
// textForm, so one oddly typed field does not cost the whole record.
QString textOf(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  return models::textForm(*it);
}

QString orText(const QString& value, const QString& fallback) { return value.isEmpty() ? fallback : value; }

constexpr int kFileSegmentUnits = 60;

bool isForbiddenInName(QChar c) {
  static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
  return forbidden.contains(c);
}

}  // namespace

// Does not fail: a value that is no object gives a default record dated now. exported_at is not in
// kTextKeys because it needs parsing; a new text field has to be added both to that table and to
// toJson, or it is lost when the index is rewritten.
ConnectorExportRecord ConnectorExportRecord::fromJson(const Json& json, const QDateTime& now) {
  ConnectorExportRecord r;
  if (!json.is_object()) {
    r.exportedAt = now;
    return r;
  }
  for (const auto& [key, member] : kTextKeys) r.*member = textOf(json, key);
  // The loop has overwritten the member's default with an empty text, so it is put back here for a
  // missing or null key. An explicit "" is left as it is and is written back as "".
  if (r.exportType.isEmpty() && (!json.contains("export_type") || json["export_type"].is_null()))
    r.exportType = QStringLiteral("content_asset");
  const QString at = textOf(json, "exported_at");
  const std::optional<QDateTime> parsed = at.isEmpty() ? std::nullopt : models::parseIso8601(at.toStdString());
  // The text is kept only together with a time that parsed. For an unreadable one exportedAtText
  // stays empty, so toJson writes the substituted time instead.
  if (parsed && parsed->isValid()) {
    r.exportedAt = *parsed;
    r.exportedAtText = at;
  } else {
    r.exportedAt = now;
  }
  return r;
}

Json ConnectorExportRecord::toJson() const {
  auto text = [](const QString& s) { return s.toStdString(); };
  Json j = Json::object();
  j["asset_id"] = text(assetId);
  j["asset_title"] = text(assetTitle);
  j["file_name"] = text(fileName);
  j["file_path"] = text(filePath);
  // Text that was read wins over the parsed time: "2026-12-14T09:07:05.123456" goes back with all
  // six digits, where QDateTime holds only milliseconds.
  j["exported_at"] = text(exportedAtText.isEmpty() ? formatExportedAt(exportedAt) : exportedAtText);
  j["export_type"] = text(exportType);
  j["client_name"] = text(clientName);
  j["delivery_period"] = text(deliveryPeriod);
  j["owner_name"] = text(ownerName);
  j["delivery_scope"] = text(deliveryScope);
  j["acceptance_notes"] = text(acceptanceNotes);
  return j;
}

// The last label also serves as the fallback, so an empty or unknown type is shown like a content
// asset.
QString ConnectorExportRecord::displayType() const {
  if (exportType == QStringLiteral("lead")) return QStringLiteral("审核");
  if (exportType == QStringLiteral("playbook_run")) return QStringLiteral("SOP 执行");
  if (exportType == QStringLiteral("delivery_report")) return QStringLiteral("交付报告");
  return QStringLiteral("内容");
}

// Joins only the parts that hold something: with client "A", a blank period and owner "B" the
// result is "客户：A · 负责人：B". Records of other types give an empty text.
QString ConnectorExportRecord::deliveryMetaSummary() const {
  if (!isDeliveryReport()) return {};
  QStringList parts;
  for (const auto& [label, value] : {std::pair{QStringLiteral("客户："), clientName},
                                     std::pair{QStringLiteral("周期："), deliveryPeriod},
                                     std::pair{QStringLiteral("负责人："), ownerName}}) {
    const QString v = value.trimmed();
    if (!v.isEmpty()) parts << label + v;
  }
  return parts.join(QStringLiteral(" · "));
}

QString ConnectorExportRecord::deliveryScopeLine() const {
  if (!isDeliveryReport() || deliveryScope.trimmed().isEmpty()) return {};
  return QStringLiteral("范围：") + deliveryScope.trimmed();
}

QString ConnectorExportRecord::acceptanceNotesLine() const {
  if (!isDeliveryReport() || acceptanceNotes.trimmed().isEmpty()) return {};
  return QStringLiteral("复核说明：") + acceptanceNotes.trimmed();
}

// Builds the text for whatever record it is called on, without testing the type. The file name,
// path, export time and index name have their lines in each case; the five delivery fields appear
// only when filled.
QString ConnectorExportRecord::handoffText() const {
  QStringList lines{QStringLiteral("OrbiLune 客户交付材料"), QStringLiteral("报告文件：") + fileName,
                    QStringLiteral("报告路径：") + filePath};
  for (const auto& [label, value] : {std::pair{QStringLiteral("客户名称："), clientName},
                                     std::pair{QStringLiteral("交付周期："), deliveryPeriod},
                                     std::pair{QStringLiteral("交付负责人："), ownerName},
                                     std::pair{QStringLiteral("交付范围："), deliveryScope},
                                     std::pair{QStringLiteral("复核说明："), acceptanceNotes}}) {
    // Tested without trimming, unlike deliveryMetaSummary, so a value made of spaces still gets
    // its line.
    if (!value.isEmpty()) lines << label + value;
  }
  lines << QStringLiteral("导出时间：") + core::formatDate(exportedAt);
  lines << QStringLiteral("交付索引：") + kDeliveryReportsIndexName;
  return lines.join(u'\n');
}

// Works unit by unit in one pass and then cuts. "Q1: a  b" becomes "Q1__a_b": the colon and the
// space after it give one "_" each, the double space a single one.
QString sanitizeFileName(const QString& text) {
  QString out;
  out.reserve(text.size());
  bool inSpace = false;
  for (const QChar c : text) {
    if (c.isSpace()) {
      if (!inSpace) out += u'_';
      inSpace = true;
      continue;
    }
    inSpace = false;
    const char16_t u = c.unicode();
    // Tabs and line feeds were taken by the whitespace branch above; this range catches the other
    // control characters.
    out += (isForbiddenInName(c) || u < 0x20 || u == 0x7f) ? QChar(u'_') : c;
  }
  out = out.trimmed();
  // A CJK unit is three UTF-8 bytes: 60 of them keep the longest name
  // (prefix, stamp, "_NN", ".md") well under the 255-byte limit.
  if (out.size() > kFileSegmentUnits) {
    qsizetype cut = kFileSegmentUnits;
    // If the 60th unit is the first half of a pair, its second half would be cut off, so the name
    // ends at 59 units instead.
    if (out.at(cut - 1).isHighSurrogate()) --cut;
    out.truncate(cut);
  }
  // The fallback serves an empty text. One made only of spaces has already become "_" and keeps
  // that name.
  return out.isEmpty() ? QStringLiteral("content_asset") : out;
}

// Goes down to the minute only, so two exports of one title within a minute share a base name;
// writeItemExport then decides between replacing the file and adding a number.
QString formatTimestamp(const QDateTime& local) {
  return local.toString(QStringLiteral("yyyyMMdd_HHmm"));
}

// Writes the clock fields as they stand, with no conversion and no offset, so the caller has to
// pass local time.
QString formatExportedAt(const QDateTime& local) {
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Empty fields are treated in two ways: brand, plan, title and body get a substitute, while cover
// text, tags, outline and review lose their whole section, heading included.
QString buildContentAssetMarkdown(const models::ContentAssetItem& asset, const QString& brandName,
                                  const QString& planTitle, const QDateTime& exportedAt) {
  QStringList lines{QStringLiteral("# ") + orText(asset.title, asset.id),
                    QString(),
                    QStringLiteral("- 品牌：") + orText(brandName, QStringLiteral("未匹配品牌")),
                    QStringLiteral("- 内容计划：") + orText(planTitle, QStringLiteral("未关联计划")),
                    QStringLiteral("- 状态：") + asset.status,
                    QStringLiteral("- 导出时间：") + core::formatDate(exportedAt)};
  for (const auto& [heading, value] : {std::pair{QStringLiteral("## 封面文案"), asset.coverText},
                                       std::pair{QStringLiteral("## 标签"), asset.tags},
                                       std::pair{QStringLiteral("## 大纲"), asset.outline}}) {
    // The empty string gives the blank line that parts a heading from the text before it.
    if (!value.isEmpty()) lines << QString() << heading << value;
  }
  lines << QString() << QStringLiteral("## 正文") << orText(asset.body, QStringLiteral("（正文为空）"));
  if (!asset.review.isEmpty()) lines << QString() << QStringLiteral("## 评审备注") << asset.review;
  return lines.join(u'\n') + u'\n';
}

QString buildLeadMarkdown(const QString& brandName, const models::LeadItem& lead, const QString& sourceAssetTitle,
                          const QDateTime& exportedAt) {
  const QString name = orText(lead.nickname, lead.id);
  const QString unset = QStringLiteral("未填写");
  // The review time is converted to local time here, while exportedAt is printed as passed in. A
  // lead without a review time gets a placeholder, so the list keeps the same lines for each lead.
  QStringList lines{QStringLiteral("# 发布审核：") + name,
                    QString(),
                    QStringLiteral("- 品牌：") + orText(brandName, QStringLiteral("未匹配品牌")),
                    QStringLiteral("- 来源内容：") + orText(sourceAssetTitle, QStringLiteral("未关联内容")),
                    QStringLiteral("- 发布渠道：") + lead.channel,
                    QStringLiteral("- 审核等级：") + lead.intentLevel,
                    QStringLiteral("- 状态：") + lead.status,
                    QStringLiteral("- 审核阶段：") + lead.dealStage,
                    QStringLiteral("- 预估影响：") + QString::number(lead.dealValue),
                    QStringLiteral("- 复核时间：") +
                        (lead.nextFollowUpAt ? core::formatDate(lead.nextFollowUpAt->toLocalTime())
                                             : QStringLiteral("未设置")),
                    QStringLiteral("- 导出时间：") + core::formatDate(exportedAt),
                    QString(),
                    QStringLiteral("## 正文"),
                    QStringLiteral("审核标题：") + name,
                    QStringLiteral("发布上下文：") + orText(lead.contact, unset),
                    QStringLiteral("审核备注：") + orText(lead.notes, unset),
                    QStringLiteral("发布说明/产品：") + orText(lead.offer, unset)};
  // Left out when empty, where the contact, notes and offer lines above print a placeholder
  // instead.
  if (!lead.lostReason.isEmpty()) lines << QString() << QStringLiteral("## 退回原因") << lead.lostReason;
  return lines.join(u'\n') + u'\n';
}

QString buildPlaybookRunMarkdown(const PlaybookItem& playbook, const PlaybookRunItem& run,
                                 const QDateTime& exportedAt) {
  const QString name = orText(playbook.name, playbook.id);
  const QString unset = QStringLiteral("未填写");
  // The run's own time as the server gave it, not converted.
  const QDateTime ranAt = run.completedAt ? *run.completedAt : run.startedAt ? *run.startedAt : exportedAt;
  QStringList lines{QStringLiteral("# SOP 执行：") + name,
                    QString(),
                    QStringLiteral("- SOP：") + name,
                    QStringLiteral("- 执行人：") + orText(run.operatorName, QStringLiteral("founder")),
                    QStringLiteral("- 执行状态：") + run.status,
                    QStringLiteral("- 执行时间：") + core::formatDate(ranAt),
                    QStringLiteral("- 导出时间：") + core::formatDate(exportedAt)};
  // These five headings are printed even when their text is empty, with the placeholder below,
  // unlike the optional sections of a content asset.
  for (const auto& [heading, value] : {std::pair{QStringLiteral("## 适用场景"), playbook.scenario},
                                       std::pair{QStringLiteral("## 执行步骤"), playbook.steps},
                                       std::pair{QStringLiteral("## 执行输入"), run.input},
                                       std::pair{QStringLiteral("## 执行产出"), run.output},
                                       std::pair{QStringLiteral("## 复核备注"), run.review}}) {
    lines << QString() << heading << orText(value, unset);
  }
  return lines.join(u'\n') + u'\n';
}

namespace {

// Leaves the file name and path for writeItemExport to fill. exportedAtText also stays empty,
// which makes toJson format exportedAt.
ConnectorExportRecord itemRecord(const QString& id, const QString& title, const QString& type, const QDateTime& now) {
  ConnectorExportRecord r;
  r.assetId = id;
  r.assetTitle = title;
  r.exportType = type;
  r.exportedAt = now;
  return r;
}

}  // namespace

ItemExport contentAssetExport(const models::ContentAssetItem& asset, const QString& brandName,
                              const QString& planTitle, const QDateTime& now) {
  const QString title = orText(asset.title, asset.id);
  // A title of "Plan" at 09:07 on 14 December 2026 gives the base name "Plan_20261214_0907".
  return {sanitizeFileName(title) + u'_' + formatTimestamp(now),
          buildContentAssetMarkdown(asset, brandName, planTitle, now),
          itemRecord(asset.id, title, QStringLiteral("content_asset"), now)};
}

ItemExport leadExport(const QString& brandName, const models::LeadItem& lead, const QString& sourceAssetTitle,
                      const QDateTime& now) {
  // The prefix belongs to the title shown in the index. The file name is built from the bare
  // nickname, and an id used in its place gets no prefix in either.
  const QString title = lead.nickname.isEmpty() ? lead.id : QStringLiteral("审核：") + lead.nickname;
  return {QStringLiteral("lead_") + sanitizeFileName(orText(lead.nickname, lead.id)) + u'_' + formatTimestamp(now),
          buildLeadMarkdown(brandName, lead, sourceAssetTitle, now),
          itemRecord(lead.id, title, QStringLiteral("lead"), now)};
}

ItemExport playbookRunExport(const PlaybookItem& playbook, const PlaybookRunItem& run, const QDateTime& now) {
  // The record carries the run's id, while the file name is built from the playbook. Two runs of
  // one playbook exported in the same minute therefore want the same name but count as different
  // items, and the second file gets "_2".
  const QString title = playbook.name.isEmpty() ? run.id : QStringLiteral("SOP 执行：") + playbook.name;
  return {QStringLiteral("playbook_run_") + sanitizeFileName(orText(playbook.name, playbook.id)) + u'_' +
              formatTimestamp(now),
          buildPlaybookRunMarkdown(playbook, run, now),
          itemRecord(run.id, title, QStringLiteral("playbook_run"), now)};
}

std::vector<ConnectorExportRecord> mergeIndex(const std::vector<ConnectorExportRecord>& old,
                                              const ConnectorExportRecord& added) {
  // Added before the loop, so the new record is kept whatever the old list holds, and its path
  // already blocks an older entry for the same file.
  std::vector<ConnectorExportRecord> out{added};
  std::unordered_set<QString> seen{added.filePath};
  for (const ConnectorExportRecord& r : old) {
    // The new record counts towards the limit: with 20 old records of other paths, 19 stay and the
    // last falls out. Only its index entry goes; nothing here touches the file it names.
    if (static_cast<int>(out.size()) >= kExportIndexKeep) break;
    // insert reports false for a path already seen, so doubles within the old list collapse too,
    // the one nearest the front staying.
    if (seen.insert(r.filePath).second) out.push_back(r);
  }
  return out;
}

QByteArray serializeIndex(const std::vector<ConnectorExportRecord>& records) {
  Json array = Json::array();
  for (const ConnectorExportRecord& r : records) array.push_back(r.toJson());
  // Characters outside ASCII are written raw, not as escapes. Invalid UTF-8 becomes U+FFFD, where
  // the default handler would throw and lose the whole index.
  const std::string text = array.dump(2, ' ', false, Json::error_handler_t::replace);
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::expected<std::vector<ConnectorExportRecord>, QString> parseIndexTolerant(const QString& text,
                                                                             const QDateTime& now) {
  std::vector<ConnectorExportRecord> out;
  // A blank text has to be caught before the parser, which would report it as an error.
  if (text.trimmed().isEmpty()) return out;
  Json value;
  try {
    value = Json::parse(text.toStdString());
  } catch (const Json::parse_error& e) {
    return std::unexpected(QString::fromUtf8(e.what()));
  }
  if (!value.is_array()) return out;
  for (const Json& item : value) {
    // Tested here because fromJson would turn a stray number or string into an empty record dated
    // now.
    if (item.is_object()) out.push_back(ConnectorExportRecord::fromJson(item, now));
  }
  return out;
}

QString exportSuccessMessage(const ConnectorExportResult& result) {
  QString text = QStringLiteral("已导出到: ") + result.record.filePath;
  if (result.directoryCreated) text += QStringLiteral("，并已自动创建导出目录");
  return text;
}

// Only Kind::other shows the error's own text, such as a JSON parser message from a damaged index.
// The other two kinds get a fixed hint, and their text is not shown.
QString exportFailureMessage(const files::ExportFsError& error) {
  switch (error.kind) {
    case files::ExportFsError::Kind::missing:
      return QStringLiteral("导出失败：无法写入本地交付目录，请检查磁盘路径、目录权限或沙箱目录配置。");
    case files::ExportFsError::Kind::refused:
      return QStringLiteral("导出失败：本地文件系统拒绝写入，请检查导出目录是否存在、可写且未被占用。");
    case files::ExportFsError::Kind::other: break;
  }
  return QStringLiteral("导出失败：") + error.text;
}

QString parentDirectory(const QString& path) {
  if (path.trimmed().isEmpty()) return {};
  // Works on the path's text alone, without looking at the disk, so the folder need not exist.
  return QFileInfo(path).path();
}

}  // namespace orbilune::app::services
