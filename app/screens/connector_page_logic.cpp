/*
 * Turns loaded evidence into the connector page's wording. connectorFlags reduces the data to a
 * few facts, and the status, chain description and gap action are picked from them by ordered
 * tests, where a later branch relies on the earlier ones having failed. Nothing is stored between
 * calls, so a caller should pass flags made from the same data, or the texts can contradict each
 * other.
 */
#include "app/screens/connector_page_logic.h"

#include <QStringList>

#include <algorithm>

#include "app/core/app_theme.h"

namespace orbilune::app::screens {

ConnectorFlags connectorFlags(const ConnectorPageData& d) {
  const auto& a = d.acceptance;
  ConnectorFlags f;
  f.directoryResolved = !d.directory.trimmed().isEmpty();
  f.indexEvidence = d.health.indexFileExists || d.health.reportIndexFileExists;
  f.recordsPresent = !d.exports.empty() || !d.reports.empty();
  // All three must hold, so a missing latest file is not accepted whatever the other two say.
  f.acceptedLatestFile = a.latestFileExists && a.latestFileHasRequiredFields && a.latestFileHasMinimumBody();
  f.readyForDelivery = f.directoryResolved && f.indexEvidence && f.recordsPresent && f.acceptedLatestFile &&
                       a.hasContentExport && a.hasLeadExport && a.hasPlaybookRunExport && a.hasDeliveryReport;
  // Eight items make up the checklist. recordsPresent and latestFileExists are not among them
  // although readyForDelivery needs both, so a count of 8 does not by itself mean ready.
  const bool items[] = {f.directoryResolved,   f.indexEvidence,     a.hasContentExport,
                        a.hasLeadExport,       a.hasPlaybookRunExport, a.hasDeliveryReport,
                        a.latestFileHasRequiredFields, a.latestFileHasMinimumBody()};
  f.checklistDone = static_cast<int>(std::count(std::begin(items), std::end(items), true));
  return f;
}

ConnectorStatus connectorStatus(const ConnectorFlags& f) {
  using core::AppColors;
  if (f.readyForDelivery)
    return {QStringLiteral("可进入本地交付复核"),
            QStringLiteral("导出目录、索引文件、最近记录和最近文件质量都已齐备，可以直接用于本地交付复核与后续回查。"),
            AppColors::readyGreen};
  // Reached when folder, index and records are there but the latest file is not accepted or one of
  // the four evidence kinds is missing.
  if (f.directoryResolved && f.indexEvidence && f.recordsPresent)
    return {QStringLiteral("待复核最近文件质量"),
            QStringLiteral("导出目录、索引文件和最近记录都已形成，但还需要复核最近文件字段与内容质量，才能作为正式交付复核证据。"),
            AppColors::warningAmber};
  // Getting here with both flags set means directoryResolved is false.
  if (f.indexEvidence && f.recordsPresent)
    return {QStringLiteral("已形成索引证据"), QStringLiteral("最近导出和索引记录都已存在，但还需要确认当前导出目录是否可被稳定解析。"),
            AppColors::warningAmber};
  if (f.indexEvidence)
    return {QStringLiteral("已形成索引证据"),
            QStringLiteral("本地索引文件已生成，下一步继续核对最近导出记录和导出目录，确保交付链路可复核。"),
            AppColors::warningAmber};
  if (f.recordsPresent)
    return {QStringLiteral("待补索引证据"),
            QStringLiteral("已经检测到最近导出记录，但还没有稳定索引文件，建议先核对本地索引落盘是否正常。"),
            AppColors::accentViolet};
  return {QStringLiteral("待形成首条证据"), QStringLiteral("请先从内容资产页导出至少一篇内容，形成可回查的本地交付记录。"),
          AppColors::accentViolet};
}

int exportCountOf(const ConnectorPageData& d, const QString& type) {
  return static_cast<int>(std::count_if(d.exports.begin(), d.exports.end(), [&](const auto& r) { return r.exportType == type; }));
}

QString evidenceMixLabel(const ConnectorPageData& d) {
  QStringList parts;
  const std::pair<QString, int> counts[] = {{QStringLiteral("内容 "), exportCountOf(d, QStringLiteral("content_asset"))},
                                            {QStringLiteral("线索 "), exportCountOf(d, QStringLiteral("lead"))},
                                            {QStringLiteral("SOP "), exportCountOf(d, QStringLiteral("playbook_run"))},
                                            {QStringLiteral("报告 "), static_cast<int>(d.reports.size())}};
  // Kinds with no entries are left out: two content exports and one report give "内容 2 · 报告 1".
  for (const auto& [label, n] : counts) {
    if (n > 0) parts << label + QString::number(n);
  }
  return parts.isEmpty() ? QStringLiteral("暂无证据") : parts.join(QStringLiteral(" · "));
}

QString evidenceChainDescription(const ConnectorPageData& d, const ConnectorFlags& f) {
  const auto& a = d.acceptance;
  if (f.readyForDelivery && !d.reports.empty())
    return QStringLiteral("内容、线索、SOP 执行与交付报告四类证据均已形成，索引文件和最近文件质量也已达标，可作为客户交付包和后续回查依据。");
  // Looks at coverage alone, so it also takes the case of four kinds present with no index or an
  // unaccepted latest file.
  if (a.hasContentExport && a.hasLeadExport && a.hasPlaybookRunExport && a.hasDeliveryReport)
    return QStringLiteral("内容、线索、SOP 执行与交付报告四类证据已覆盖，继续确认最近文件质量和目录索引，即可进入正式交付。");
  if (f.recordsPresent)
    return QStringLiteral("已经形成部分本地导出证据，继续补齐内容、线索、SOP 执行和交付报告四类覆盖后，才能形成完整交付包。");
  return QStringLiteral("还没有内容或线索导出证据，先完成一次内容资产导出，建立第一条可回查交付链路。");
}

QString gapActionLabel(const ConnectorFlags& f) {
  if (f.indexEvidence && f.recordsPresent && !f.directoryResolved) return QStringLiteral("去核对导出目录");
  if (f.indexEvidence && !f.recordsPresent) return QStringLiteral("去执行内容导出");
  if (f.recordsPresent && !f.indexEvidence) return QStringLiteral("去检查索引文件");
  // Index and records are now either both present or both absent. Both present implies a resolved
  // folder, as the first test took the other case; with neither, only a resolved folder falls
  // through to the last label.
  if (!f.directoryResolved || f.indexEvidence) return QStringLiteral("去做本地交付复核");
  return QStringLiteral("去做首次导出");
}

// Matches the exact text returned by gapActionLabel, so rewording either export label there
// without changing it here would send the user to the connector route.
QString gapActionRoute(const QString& label) {
  if (label == QStringLiteral("去执行内容导出") || label == QStringLiteral("去做首次导出")) return QStringLiteral("/content-assets");
  return QStringLiteral("/connector");
}

}  // namespace orbilune::app::screens
