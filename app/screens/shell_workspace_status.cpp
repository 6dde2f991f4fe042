/*
 * Reads the server's replies, the counts and the local export evidence into one
 * ShellWorkspaceStatus and puts that status into words. readShellWorkspaceStatus fills the fields
 * through StrictReader, which remembers the first value of a wrong kind, and returns either a full
 * status or that error. ShellConnectorGap reduces a status to eight flags, and its two
 * descriptions pick the text of the first rule that matches. The path helpers settle where the
 * export index files lie. PrimaryDeliveryAction follows the shared status and changes its label
 * and icon, but not its target.
 */
#include "app/screens/shell_workspace_status.h"

#include "app/screens/shell_status_controller.h"

#include <QDir>

#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include "app/files/export_folder.h"
#include "app/models/content_asset_item.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/export_index_reader.h"

namespace orbilune::app::screens {

using core::Json;

namespace {

// Plain digits without grouping, whatever the system's locale.
QString num(qint64 n) { return QString::number(n); }

// The reading rules: a flag is true only as JSON true; an absent (or null)
// number, text or object reads as 0, "" or {}; any other kind fails.
class StrictReader {
 public:
  // Reading goes on after a failure, with 0, "" or {} in place of the bad value, so the caller has
  // to test this after its last read and before it uses the results.
  std::optional<QString> error;

  // Can't fail and so is static: the number 1 and the text "true" both read as false, without an
  // error.
  static bool flag(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
  }
  qint64 number(const Json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return 0;
    if (it->is_number_integer()) return it->get<qint64>();
    // Drops the fraction toward zero: 3.9 reads as 3 and -3.9 as -3.
    if (it->is_number_float()) return static_cast<qint64>(std::trunc(it->get<double>()));
    fail(key, "a number");
    return 0;
  }
  // Tells an absent or null value from an empty one, which text() can't, as it returns "" for
  // both.
  bool has(const Json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && !it->is_null();
  }
  QString text(const Json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    fail(key, "a text");
    return {};
  }
  // Returns a copy. A missing section becomes {}, so the reads inside it give their defaults and
  // need no test of their own.
  Json object(const Json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return Json::object();
    if (it->is_object()) return *it;
    fail(key, "an object");
    return Json::object();
  }

 private:
  void fail(const char* key, const char* kind) {
    // Keeps the first failure and ignores later ones. A dashboard with "leads" as a text gives
    // "leads is not a number"; the key stands alone, without the section it belongs to.
    if (!error) error = QStringLiteral("%1 is not %2").arg(QString::fromLatin1(key), QString::fromLatin1(kind));
  }
};

// Six fields have to be filled, and one that holds nothing but spaces counts as empty.
bool complete(const models::ContentAssetItem& a) {
  for (const QString* f : {&a.brandId, &a.planId, &a.title, &a.body, &a.coverText, &a.tags}) {
    if (f->trimmed().isEmpty()) return false;
  }
  return true;
}

}  // namespace

// One export of each of the four kinds is enough; ten of one kind don't make up for a missing
// other.
bool ShellConnectorEvidenceSummary::hasFullCoverage() const {
  return contentAssetExports >= 1 && leadExports >= 1 && playbookRunExports >= 1 && deliveryReports >= 1;
}

// Kinds with a count of 0 are left out: 3 content, 0 review, 1 SOP and 0 report exports read "内容 3
// · SOP 1".
QString ShellConnectorEvidenceSummary::coverageLabel() const {
  QStringList parts;
  if (contentAssetExports > 0) parts << QStringLiteral("内容 ") + num(contentAssetExports);
  if (leadExports > 0) parts << QStringLiteral("审核 ") + num(leadExports);
  if (playbookRunExports > 0) parts << QStringLiteral("SOP ") + num(playbookRunExports);
  if (deliveryReports > 0) parts << QStringLiteral("报告 ") + num(deliveryReports);
  return parts.isEmpty() ? QStringLiteral("暂无证据") : parts.join(QStringLiteral(" · "));
}

// Goes by the loaded list, not by the dashboard's contentAssetCount. The test for 0 must come
// first, as 0 complete of 0 loaded would otherwise read as ready. 2 of 3 gives "内容就位 2 / 3".
QString ShellWorkspaceStatus::contentAssetReadinessLabel() const {
  if (loadedContentAssetCount == 0) return QStringLiteral("还没有内容资产");
  if (completeContentAssetCount == loadedContentAssetCount) return QStringLiteral("内容资产可继续导出");
  return QStringLiteral("内容就位 ") + num(completeContentAssetCount) + QStringLiteral(" / ") +
         num(loadedContentAssetCount);
}

// Tests the same cases in the same order as the label, so the two fit together in one notice.
QString ShellWorkspaceStatus::contentAssetReadinessDescription() const {
  if (loadedContentAssetCount == 0) {
    return QStringLiteral("先生成至少一条内容资产，才能进入本地导出和 Connector 复核。");
  }
  if (completeContentAssetCount == loadedContentAssetCount) {
    return QStringLiteral("内容资产的品牌、计划、标题、正文、封面文案和标签均已补齐，可以导出为本地交付证据。");
  }
  return QStringLiteral("部分内容资产还缺品牌、计划、标题、正文、封面文案或标签，建议先补齐再导出。");
}

QString ShellWorkspaceStatus::leadReadinessLabel() const {
  // An empty total wins over the server's delivery_ready flag, here and in the description.
  if (leadTotal == 0) return QStringLiteral("还没有待审内容");
  if (leadDeliveryReady) return QStringLiteral("发布审核可继续推进");
  return QStringLiteral("审核就位 ") + num(leadReadyCount) + QStringLiteral(" / ") + num(leadTotal);
}

QString ShellWorkspaceStatus::leadReadinessDescription() const {
  if (leadTotal == 0) return QStringLiteral("把待发布内容沉淀成审核记录，补齐从内容到发布复核的闭环。");
  if (leadDeliveryReady) return QStringLiteral("内容来源、发布上下文、审核备注和复核时间均已齐备。");
  // Names the reasons that have a count: 2 without a next follow-up and 1 overdue give "2 条缺下次跟进、1
  // 条已逾期". With neither, the general sentence is used, since the list after the colon would be
  // empty.
  QStringList parts;
  if (missingFollowUpCount > 0) parts << num(missingFollowUpCount) + QStringLiteral(" 条缺下次跟进");
  if (overdueFollowUpCount > 0) parts << num(overdueFollowUpCount) + QStringLiteral(" 条已逾期");
  if (parts.isEmpty()) return QStringLiteral("待发布内容还需要补齐来源内容、发布上下文或审核备注。");
  return QStringLiteral("待发布内容还未达到可发布标准：") + parts.join(QStringLiteral("、")) + QStringLiteral("。");
}

// After the first two tests, a count of 0 playbooks reads as none yet, even if runs exist. What
// remains for the last text is playbooks without a run.
QString ShellWorkspaceStatus::playbookReadinessLabel() const {
  if (playbookReady()) return QStringLiteral("运营 SOP 已可执行复用");
  if (playbookCount > 0 && playbookRunCount > 0) return QStringLiteral("SOP 已执行，待导出证据");
  if (playbookCount == 0) return QStringLiteral("还没有运营 SOP");
  return QStringLiteral("SOP 已创建，待执行验证");
}

// Branches as the label does; a case added to one has to be added to the other.
QString ShellWorkspaceStatus::playbookReadinessDescription() const {
  if (playbookReady()) {
    return QStringLiteral("已有 SOP、执行记录和本地 SOP 证据，可以把内容生产、发布审核或交付复盘沉淀成可复用动作。");
  }
  if (playbookCount > 0 && playbookRunCount > 0) {
    return QStringLiteral("已有 SOP 和执行记录，但还缺 playbook_run 本地导出证据。建议去 SOP 页面导出最近一次执行记录。");
  }
  if (playbookCount == 0) {
    return QStringLiteral("先用模板创建每日内容生产、发布审核或客户交付复盘 SOP，让内容生成沉淀成可复用运营流程。");
  }
  return QStringLiteral("已有 SOP 模板，但还缺一次执行记录。建议选择 SOP 并运行一次，完成从流程到产出的验证。");
}

// Any other type, the empty one included, reads as content.
QString ShellWorkspaceStatus::connectorLatestExportTypeLabel() const {
  if (latestExportType == QLatin1String("lead")) return QStringLiteral("审核");
  if (latestExportType == QLatin1String("delivery_report")) return QStringLiteral("报告");
  return QStringLiteral("内容");
}

// Joins what is known of the latest file. A lead export of 12 lines and 340 characters that passes
// both checks, with one content export in the index and no time, reads "最近审核文件 12 行 · 340 字符 ·
// 字段完整 · 正文达标 · 内容 1".
QString ShellWorkspaceStatus::connectorQualityEvidenceLabel() const {
  if (!hasRecentExport) return QStringLiteral("还没有最近导出文件");
  QString s = QStringLiteral("最近") + connectorLatestExportTypeLabel() + QStringLiteral("文件 ") +
              num(latestFileLineCount) + QStringLiteral(" 行 · ") + num(latestFileCharacterCount) +
              QStringLiteral(" 字符") + QStringLiteral(" · ") +
              (latestFileHasRequiredFields ? QStringLiteral("字段完整") : QStringLiteral("字段待补")) +
              QStringLiteral(" · ") + (qualityReady ? QStringLiteral("正文达标") : QStringLiteral("正文待补"));
  // The time is left out together with its separator when empty; the coverage always closes the
  // text.
  if (!lastExportAt.isEmpty()) s += QStringLiteral(" · ") + lastExportAt;
  return s + QStringLiteral(" · ") + evidenceSummary.coverageLabel();
}

ShellConnectorGap ShellConnectorGap::of(const ShellWorkspaceStatus* status) {
  // No status, as while loading, means nothing is proven yet: every flag is false and isReady()
  // fails.
  if (!status) return {};
  const ShellConnectorEvidenceSummary& e = status->evidenceSummary;
  // Designated initialisers have to follow the order in which the struct declares its fields.
  return ShellConnectorGap{
      .hasContentEvidence = e.contentAssetExports > 0,
      .hasReviewEvidence = e.leadExports > 0,
      .hasSopEvidence = e.playbookRunExports > 0,
      .hasReportEvidence = e.deliveryReports > 0,
      .exportDirectoryReady = status->exportDirectoryReady,
      .indexReadable = status->indexReadable,
      .hasRecentExport = status->hasRecentExport,
      .qualityReady = status->qualityReady,
  };
}

// Needs all eight flags. buildNotifications uses this to choose between the delivery report and a
// further Connector step.
bool ShellConnectorGap::isReady() const {
  return hasContentEvidence && hasReviewEvidence && hasSopEvidence && hasReportEvidence && exportDirectoryReady &&
         indexReadable && hasRecentExport && qualityReady;
}

// The first matching rule wins, in the order of connectorGapStep, which supplies the title and
// button for the same notice. label is the workspace's name and appears in three of the texts:
// content, quality and the last one.
QString ShellConnectorGap::description(const QString& label) const {
  if (!hasContentEvidence) {
    return QStringLiteral("Connector 还缺内容证据，先从内容资产页完成一次本地导出，建立 ") + label +
           QStringLiteral(" 的首条可回查交付记录。");
  }
  if (!hasReviewEvidence) {
    return QStringLiteral("已经有内容证据，但还缺发布审核导出，建议去审核页补齐复核记录并落盘本地证据。");
  }
  if (!hasSopEvidence) {
    return QStringLiteral("内容和审核证据已经就位，但还缺 SOP 执行导出，建议去 SOP 页面导出最近一次执行记录。");
  }
  if (!hasReportEvidence) {
    return QStringLiteral("内容、审核和 SOP 证据已可回查，下一步导出交付报告，补齐客户交付所需材料。");
  }
  // From here on the four kinds of evidence exist, and the rules tell apart the combinations of
  // directory, index and recent export.
  if (indexReadable && hasRecentExport && !exportDirectoryReady) {
    return QStringLiteral("Connector 已有索引证据和回查记录，下一步去核对导出目录解析是否稳定，确保交付路径可重复复用。");
  }
  if (indexReadable && !hasRecentExport) {
    return QStringLiteral("Connector 已有索引证据，但还缺回查记录，建议重新执行一次内容导出并回查落盘结果。");
  }
  if (hasRecentExport && !indexReadable) {
    return QStringLiteral("已经出现回查记录，但索引证据还未落盘，建议去 Connector 检查本地索引是否正常写入。");
  }
  if (exportDirectoryReady && !indexReadable && !hasRecentExport) {
    return QStringLiteral("导出目录已经就位，但还没有索引证据和回查记录，建议先从内容资产页执行首次导出，开始沉淀本地交付证据。");
  }
  if (exportDirectoryReady && indexReadable && hasRecentExport && !qualityReady) {
    return QStringLiteral("四类交付证据已经就位，但还需要去 Connector 复核最近文件字段与正文长度，完成 ") + label +
           QStringLiteral(" 的内容质量复核。");
  }
  // Reached when everything is ready, or when directory, index and recent export are all missing.
  // buildNotifications calls this for a gap that isn't ready, so there it is the second case.
  return QStringLiteral("现在已经有多类型交付证据，去 Connector 核对导出目录、索引证据、回查记录和最近文件质量，完成 ") +
         label + QStringLiteral(" 的本地交付复核。");
}

// Coarser than description(): after the four kinds of evidence come quality, then the directory,
// then one text for the rest. A ready directory with a readable index but no recent export ends at
// that last text.
QString ShellConnectorGap::secondaryDescription(const QString& label) const {
  if (!hasContentEvidence) {
    return QStringLiteral("还没有内容侧本地证据，先导出至少一份正式内容资产，Connector 才能开始承接真实交付材料。");
  }
  if (!hasReviewEvidence) {
    return QStringLiteral("已经能导出内容，但还缺发布审核证据，客户还看不到从内容到审核发布的闭环。");
  }
  if (!hasSopEvidence) {
    return QStringLiteral("内容和审核证据已就位，但还缺 SOP 执行证据，交付流程复用能力还不能回查。");
  }
  if (!hasReportEvidence) return QStringLiteral("内容、审核和 SOP 证据已就位，但还缺交付报告，客户交付材料还未补齐。");
  if (exportDirectoryReady && indexReadable && hasRecentExport && !qualityReady) {
    return QStringLiteral("Connector 交付证据已经就位，但最近文件质量还未达标，建议继续核对字段完整性和正文长度。");
  }
  if (!exportDirectoryReady) {
    return QStringLiteral("最近已补上 Connector 导出与复核能力，建议继续到 Connector 页面核对 ") + label +
           QStringLiteral(" 的本地导出状态。");
  }
  return QStringLiteral("Connector 交付目录已经可用，建议继续核对索引证据、回查记录和文件质量，确保这条本地交付链路可以稳定复用。");
}

std::expected<ShellWorkspaceStatus, QString> readShellWorkspaceStatus(
    const Json& binding, const Json& dashboard, qint64 playbooks, qint64 playbookRuns,
    const std::vector<models::ContentAssetItem>& assets, const ShellConnectorEvidenceSummary& summary) {
  // The readers below look up keys, so both replies must be objects before the first read.
  if (!binding.is_object()) return std::unexpected(QStringLiteral("model binding is not an object"));
  if (!dashboard.is_object()) return std::unexpected(QStringLiteral("dashboard is not an object"));
  StrictReader r;
  ShellWorkspaceStatus s;
  // An absent or null status counts as active. A blank one does too, in effect, as only "disabled"
  // switches the model off.
  const QString bindingStatus = r.has(binding, "status") ? r.text(binding, "status").trimmed() : QStringLiteral("active");
  // The tests stop at the first that fails. Without an API key the provider, address and model are
  // not read, so a wrong kind in one of them is not reported then.
  s.modelReady = StrictReader::flag(binding, "has_api_key") && bindingStatus != QLatin1String("disabled") &&
                 !r.text(binding, "provider").trimmed().isEmpty() && !r.text(binding, "base_url").trimmed().isEmpty() &&
                 !r.text(binding, "default_model").trimmed().isEmpty();
  const Json connector = r.object(dashboard, "connector");
  const Json leads = r.object(dashboard, "lead_readiness");
  s.evidenceSummary = summary;
  // Three ways to count as recent: an export or a delivery report known to the server, or full
  // coverage in the local index. With both server numbers at 0, one local export of each kind is
  // still enough.
  s.hasRecentExport = r.number(connector, "recent_exports") > 0 || r.number(connector, "recent_delivery_reports") >= 1 ||
                      summary.hasFullCoverage();
  // Either of the two index files will do.
  s.indexReadable =
      StrictReader::flag(connector, "index_file_readable") || StrictReader::flag(connector, "report_index_file_readable");
  s.exportDirectoryReady = !r.text(connector, "export_directory").trimmed().isEmpty();
  s.latestFileHasRequiredFields = StrictReader::flag(connector, "latest_file_has_required_fields");
  s.qualityReady =
      StrictReader::flag(connector, "quality_ready") || StrictReader::flag(connector, "latest_file_has_minimum_body");
  s.latestFileLineCount = r.number(connector, "latest_file_line_count");
  s.latestFileCharacterCount = r.number(connector, "latest_file_character_count");
  s.lastExportAt = r.text(connector, "last_export_at").trimmed();
  s.latestExportType = r.text(connector, "latest_export_type").trimmed();
  s.playbookCount = playbooks;
  s.playbookRunCount = playbookRuns;
  s.leadDeliveryReady = StrictReader::flag(leads, "delivery_ready");
  s.leadReadyCount = r.number(leads, "ready");
  s.leadCount = r.number(dashboard, "leads");
  // Depends on leadCount, so it must come after it. Without "total" and with 4 leads the total is
  // 4; a "total" that is present but null reads as 0, not as 4.
  s.leadTotal = leads.contains("total") ? r.number(leads, "total") : s.leadCount;
  s.missingFollowUpCount = r.number(leads, "missing_follow_up");
  s.overdueFollowUpCount = r.number(leads, "overdue_follow_up");
  s.brandCount = r.number(dashboard, "brands");
  s.contentPlanCount = r.number(dashboard, "content_plans");
  s.contentAssetCount = r.number(dashboard, "content_assets");
  // What the asset list really held, kept apart from contentAssetCount, which is the dashboard's
  // number; the two can differ.
  s.loadedContentAssetCount = static_cast<qint64>(assets.size());
  for (const auto& a : assets) s.completeContentAssetCount += complete(a) ? 1 : 0;
  if (r.error) return std::unexpected(*r.error);
  return s;
}

// A sandbox folder set in the config wins; fallbackRoot is used when that is empty.
QString shellConnectorExportDirectory(const Json& config, const QString& fallbackRoot) {
  const QString sandbox = services::LocalConfigService::llmSandboxDir(config);
  return shellConnectorExportDirectoryUnder(sandbox.isEmpty() ? fallbackRoot : sandbox);
}

QString shellConnectorExportDirectoryUnder(const QString& exportFolder) {
  // cleanPath removes a doubled slash, so "/data/out" and "/data/out/" lead to the same directory.
  return QDir::cleanPath(exportFolder + QStringLiteral("/connector_exports/content_assets"));
}

ShellConnectorEvidenceSummary shellEvidenceSummaryOf(const services::ExportIndexCounts& c) {
  // Filled by position, so the order has to stay that of the summary's fields: content, review,
  // SOP run, report.
  return {c.contentAssetExports, c.leadExports, c.playbookRunExports, c.deliveryReports};
}

// Reads the files in the calling thread, unlike the loadExportIndexCounts that the status
// computation uses, so it blocks until they are read.
ShellConnectorEvidenceSummary loadShellConnectorEvidenceSummary(const QString& directory) {
  return shellEvidenceSummaryOf(services::readExportIndexCounts(directory));
}

namespace {

}  // namespace

PrimaryDeliveryAction::PrimaryDeliveryAction(core::AppProviders& providers, std::function<void(const QString&)> go,
                                             QWidget* parent)
    : ZoButton(QStringLiteral("配置模型"), widgets::ZoButtonVariant::secondary, widgets::ZoButtonSize::small, parent),
      providers_(providers) {
  setObjectName(QStringLiteral("primaryDeliveryAction"));
  // The target is "/billing" in both states of the button; follow() changes just how it looks.
  setOnPressed([go = std::move(go)] { go(QStringLiteral("/billing")); });
  // The provider is replaced on a sign-in change; the element's signal
  // covers both that and the value's own changes.
  providers_.watch(shellWorkspaceStatusProvider, this, [this] { follow(); });
  // Sets label and icon from the value that is there now, before a first change is reported.
  follow();
}

void PrimaryDeliveryAction::follow() {
  // Asks the provider anew each time instead of keeping the controller, which may have been
  // replaced since the last call.
  const ShellStatusValue& v = providers_.read(shellWorkspaceStatusProvider).state();
  // Loading and failed count as not ready, so the button then offers to configure the model.
  const bool ready = v.hasValue() && v.value().modelReady;
  setLabel(ready ? QStringLiteral("账号与额度") : QStringLiteral("配置模型"));
  setIcon(ready ? QStringLiteral("account_circle") : QStringLiteral("hub"));
}

}  // namespace orbilune::app::screens
