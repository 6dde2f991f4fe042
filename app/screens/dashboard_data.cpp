/*
 * Turns the loaded dashboard replies and the local export index into the labels, routes and yes/no
 * answers the dashboard shows. The small readers in the unnamed namespace treat absent, null or
 * wrongly typed JSON as missing, so the accessors above them fall back to defaults. Those
 * accessors feed composite checks for model binding, leads, playbooks and connector, and
 * nextStep() walks the checks in order to pick one action. Nothing is cached: each call derives
 * its answer again from the replies and the two summaries held in DashboardData. The two readers
 * at the end build those summaries from an export directory.
 */
#include "app/screens/dashboard_data.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <vector>

#include "app/files/capped_file_reader.h"
#include "app/models/json_read.h"
#include "app/screens/delivery_report_snapshot.h"
#include "app/screens/shell_workspace_status.h"
#include "app/services/export_index_reader.h"

namespace orbilune::app::screens {

namespace {

using core::Json;

// A static object, because DashboardData::object() returns a reference and needs something that
// outlives the call when the key is missing.
const Json& emptyObject() {
  static const Json empty = Json::object();
  return empty;
}

// A missing key and an explicit JSON null both give nullptr, so callers test only once. The
// pointer leads into obj and is valid only while obj lives unchanged.
const Json* at(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// A count: a number cut toward zero; any other kind is missing.
std::optional<int64_t> countAt(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  if (!v || !v->is_number()) return std::nullopt;
  return tolerantInt(v);
}

// Only a JSON true counts. The text "true" or the number 1 reads as no, so a badly typed flag
// never marks a step as done.
bool yes(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  return v && v->is_boolean() && v->get<bool>();
}

QString textAt(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  return v ? models::textForm(*v) : QString();
}

QString n(int64_t v) { return QString::number(v); }

// The index file's JSON array, or none for anything else.
std::optional<Json> indexArray(const QString& path, bool& failed) {
  // A missing file is the normal state before the first export, so it does not set failed; other
  // read errors do. The remaining paths only ever set failed to true, so the caller must start it
  // at false.
  const files::CappedRead r = files::readCappedFile(path, services::kExportIndexCap);
  if (!r) {
    failed = r.error() != files::FileReadError::missing;
    return std::nullopt;
  }
  // A file cut at the cap is refused whole, since a partial array would either not parse or give a
  // wrong count.
  if (r->truncated) {
    failed = true;
    return std::nullopt;
  }
  const QByteArray text = r->bytes.trimmed();
  // A blank file counts as no index yet, not as a failure.
  if (text.isEmpty()) return std::nullopt;
  // The last argument turns exceptions off, so malformed text comes back as a discarded value that
  // must be checked before use.
  Json j = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
  if (j.is_discarded()) {
    failed = true;
    return std::nullopt;
  }
  if (!j.is_array()) return std::nullopt;
  return j;
}

}  // namespace

QString DashboardReportSummary::statusLabel() const {
  return reportCount < 1 ? QStringLiteral("待导出报告") : QStringLiteral("报告可回看");
}

QString DashboardReportSummary::actionLabel() const {
  return reportCount < 1 ? QStringLiteral("去导出交付报告") : QStringLiteral("回看交付报告");
}

// Builds one sentence from the count and the newest entry. With 3 reports and the file a.md it
// starts "已发现 3 份交付报告，最近一份为 a.md"; the " · " separator appears only when an export time exists.
QString DashboardReportSummary::description() const {
  if (reportCount < 1) {
    return QStringLiteral(
        "还没有发现 delivery_reports_index.json 中的报告记录，完成交付复核后建议导出首份客户交付报告。");
  }
  return QStringLiteral("已发现 ") + n(reportCount) + QStringLiteral(" 份交付报告，最近一份为 ") + latestFileName +
         (latestExportedAt.isEmpty() ? QString() : QStringLiteral(" · ") + latestExportedAt) +
         QStringLiteral("，可在交付报告页继续回看、复制交接信息或导出新版本。");
}

// One export of each of the four kinds is enough; many of one kind do not make up for another that
// is absent.
bool DashboardConnectorEvidenceSummary::hasFullCoverage() const {
  return contentAssetExports >= 1 && leadExports >= 1 && playbookRunExports >= 1 && deliveryReportExports >= 1;
}

// Kinds with no exports are left out. Three content exports and one report give "内容 3 · 报告 1", and
// four zeros give "暂无证据".
QString DashboardConnectorEvidenceSummary::coverageLabel() const {
  QStringList parts;
  if (contentAssetExports > 0) parts << QStringLiteral("内容 ") + n(contentAssetExports);
  if (leadExports > 0) parts << QStringLiteral("线索 ") + n(leadExports);
  if (playbookRunExports > 0) parts << QStringLiteral("SOP ") + n(playbookRunExports);
  if (deliveryReportExports > 0) parts << QStringLiteral("报告 ") + n(deliveryReportExports);
  return parts.isEmpty() ? QStringLiteral("暂无证据") : parts.join(QStringLiteral(" · "));
}

bool DashboardConnectorGap::isReady() const {
  return hasExportDirectory && hasIndexEvidence && hasReviewRecord && qualityReady && hasContentEvidence &&
         hasLeadEvidence && hasPlaybookRunEvidence && hasReportEvidence;
}

// Picks the 1-based row that route(), actionLabel() and the description tables share, so all of
// them speak of the same gap. The four evidence checks come first and their order sets the
// priority: with content present but both leads and reports missing, the answer is 2. Rows 5 to 9
// exclude one another. Row 10 takes what is left, including the case where everything is ready.
int DashboardConnectorGap::row() const {
  if (!hasContentEvidence) return 1;
  if (!hasLeadEvidence) return 2;
  if (!hasPlaybookRunEvidence) return 3;
  if (!hasReportEvidence) return 4;
  if (hasIndexEvidence && hasReviewRecord && !hasExportDirectory) return 5;
  if (hasIndexEvidence && !hasReviewRecord) return 6;
  if (hasReviewRecord && !hasIndexEvidence) return 7;
  if (hasExportDirectory && !hasIndexEvidence && !hasReviewRecord) return 8;
  if (hasExportDirectory && hasIndexEvidence && hasReviewRecord && !qualityReady) return 9;
  return 10;
}

QString DashboardConnectorGap::route() const {
  // Each table indexed by row() - 1 must keep exactly ten entries in the same order as row().
  // Adding a row means extending all four tables, or the index runs past the end.
  static const char* const routes[] = {"/content-assets", "/leads",          "/playbooks",      "/delivery-report",
                                       "/settings",       "/content-assets", "/connector",      "/content-assets",
                                       "/connector",      "/connector"};
  return QString::fromLatin1(routes[row() - 1]);
}

QString DashboardConnectorGap::actionLabel() const {
  static const char* const labels[] = {"去导出内容证据", "去导出线索证据", "去导出 SOP 证据", "去导出交付报告",
                                       "去核对导出目录", "去执行内容导出", "去检查索引文件", "去做首次导出",
                                       "去复核文件质量", "去做本地交付复核"};
  // These literals hold Chinese text, so they need fromUtf8; fromLatin1 suits only the plain ASCII
  // routes.
  return QString::fromUtf8(labels[row() - 1]);
}

QString DashboardConnectorGap::description() const {
  static const char* const texts[] = {
      "Connector 还缺内容证据，先从内容资产页完成一次本地导出，建立首条可回查交付记录。",
      "已经有内容证据，但还缺线索导出，建议去线索页补齐真实跟进记录并落盘本地证据。",
      "内容和线索证据已经形成，但还缺 SOP 执行导出，建议去 SOP 页导出最近一次执行记录。",
      "内容、线索和 SOP 证据已齐备，下一步导出交付报告，补齐正式客户交付材料。",
      "Connector 已有索引证据和回查记录，下一步去核对导出目录解析是否稳定，确保交付路径可重复复用。",
      "Connector 已有索引证据，但还缺回查记录，建议重新执行一次内容导出并回查落盘结果。",
      "已经出现回查记录，但索引证据还未形成，建议去 Connector 检查本地索引是否正常落盘。",
      "导出目录已经就绪，但还没有索引证据和回查记录，建议先从内容资产页执行首次导出，开始沉淀本地交付证据。",
      "四类交付证据已经形成，但还需要去 Connector 复核最近文件字段与正文长度，确认交付内容质量达标。",
      "现在已经具备多类型交付证据，去 Connector 核对导出目录、索引证据、回查记录和最近文件质量，完成本地交付复核。"};
  return QString::fromUtf8(texts[row() - 1]);
}

// The completed text needs both showReady and isReady(). A ready gap with showReady false falls to
// row 10 and gets the last table entry instead.
QString DashboardConnectorGap::deliveryValueDescription(bool showReady) const {
  if (showReady && isReady()) {
    return QStringLiteral(
        "内容、线索、SOP 执行和交付报告都已导出到本地 Connector，导出目录、索引证据、回查记录和最近文件质量也已齐备，这是可交付、可复核、可重复执行的本地交付链路。");
  }
  static const char* const texts[] = {
      "还需要先形成内容证据，Connector 才能开始承接真实交付材料。",
      "已经能导出内容，但还缺线索证据，客户还看不到从内容到线索跟进的闭环。",
      "内容和线索证据已形成，但还缺 SOP 执行证据，交付流程复用能力还不能回查。",
      "内容、线索和 SOP 证据已形成，但还缺交付报告，完整客户交付包还未闭环。",
      "Connector 已有索引证据和回查记录，但还需要核对导出目录解析是否稳定，交付路径才算真正闭环。",
      "Connector 已有索引证据，但还缺回查记录，建议重新执行一次内容导出并回查落盘结果。",
      "已经出现回查记录，但索引证据还未形成，建议继续检查本地索引是否正常落盘。",
      "还需要把多类型证据覆盖与 Connector 复核继续跑通，才能把“能生成”升级成“能稳定交付使用”。",
      "四类交付证据已经形成，但还需要复核最近文件字段与正文长度，才能把本地导出升级成可复核交付。",
      "还需要把多类型证据覆盖与 Connector 复核继续跑通，才能把“能生成”升级成“能稳定交付使用”。"};
  return QString::fromUtf8(texts[row() - 1]);
}

// Expects an hour from 0 to 23. The night greeting is the fallthrough, covering 22 to 5 across
// midnight: 13 gives "中午好", 22 gives "夜深了".
QString getGreeting(int hour) {
  if (hour >= 6 && hour <= 8) return QStringLiteral("早上好");
  if (hour >= 9 && hour <= 11) return QStringLiteral("上午好");
  if (hour == 12 || hour == 13) return QStringLiteral("中午好");
  if (hour >= 14 && hour <= 17) return QStringLiteral("下午好");
  if (hour >= 18 && hour <= 21) return QStringLiteral("晚上好");
  return QStringLiteral("夜深了");
}

// Gives the nested object, or the shared empty one when the key is absent or holds another kind,
// so callers can chain reads without checks. The reference points into dashboard and must not be
// kept across a change to it.
const Json& DashboardData::object(const char* key) const {
  const Json* v = at(dashboard, key);
  return v && v->is_object() ? *v : emptyObject();
}

// Missing and zero look the same here. Callers that must tell them apart use countAt directly and
// choose their own fallback.
int64_t DashboardData::count(const char* key) const { return countAt(dashboard, key).value_or(0); }

// The plan in the account summary's subscription wins over workspacePlan whenever it is present
// and not null; "starter" is the last resort.
QString DashboardData::workspacePlanLabel() const {
  const Json* sub = at(accountSummary, "subscription");
  if (sub && sub->is_object()) {
    if (const Json* plan = at(*sub, "plan")) return models::textForm(*plan);
  }
  if (!workspacePlan.isEmpty()) return workspacePlan;
  return QStringLiteral("starter");
}

bool DashboardData::modelPaused() const {
  return textAt(accountSummary, "status").trimmed() == QLatin1String("disabled");
}

// Requires provider, base URL and default model to be more than blanks, has_api_key to be a real
// true, and the account not to be paused.
bool DashboardData::hasModelBinding() const {
  const Json& a = accountSummary;
  return !textAt(a, "provider").trimmed().isEmpty() && !textAt(a, "base_url").trimmed().isEmpty() &&
         !textAt(a, "default_model").trimmed().isEmpty() && yes(a, "has_api_key") && !modelPaused();
}

QString DashboardData::modelBindingSummary() const {
  // The pause is tested first because hasModelBinding() is also false while paused; in the other
  // order a paused account would be shown as incomplete.
  if (modelPaused()) return QStringLiteral("模型中台已暂停");
  if (hasModelBinding()) {
    return textAt(accountSummary, "provider").trimmed() + QStringLiteral(" · ") +
           textAt(accountSummary, "default_model").trimmed();
  }
  return QStringLiteral("模型中台待补齐");
}

int64_t DashboardData::totalLeadCount() const {
  // The fallback to the plain "leads" count applies only when total is missing or not a number. A
  // total of 0 is kept, even if "leads" says 5.
  return countAt(object("lead_readiness"), "total").value_or(count("leads"));
}
int64_t DashboardData::readyLeadCount() const { return countAt(object("lead_readiness"), "ready").value_or(0); }
int64_t DashboardData::missingLeadFollowUpCount() const {
  return countAt(object("lead_readiness"), "missing_follow_up").value_or(0);
}
int64_t DashboardData::overdueLeadFollowUpCount() const {
  return countAt(object("lead_readiness"), "overdue_follow_up").value_or(0);
}
int64_t DashboardData::leadConversionValue() const {
  return countAt(object("lead_readiness"), "conversion_value").value_or(0);
}
bool DashboardData::hasLeadDeliveryReadiness() const { return yes(object("lead_readiness"), "delivery_ready"); }

// The empty case precedes the ready flag, so a workspace without leads is never called ready. With
// 2 of 5 leads ready and the flag unset, the label is "线索就位 2 / 5".
QString DashboardData::leadReadinessLabel() const {
  if (totalLeadCount() == 0) return QStringLiteral("还没有线索");
  if (hasLeadDeliveryReadiness()) return QStringLiteral("线索跟进可继续推进");
  return QStringLiteral("线索就位 ") + n(readyLeadCount()) + QStringLiteral(" / ") + n(totalLeadCount());
}

QString DashboardData::leadReadinessDescription() const {
  if (totalLeadCount() == 0) return QStringLiteral("把评论区、私信和咨询沉淀成线索，补齐从内容到线索跟进的闭环。");
  if (hasLeadDeliveryReadiness()) {
    return QStringLiteral("线索来源、联系方式/上下文、跟进备注和下次跟进均已补齐，当前累计线索金额 ") +
           n(leadConversionValue()) + QStringLiteral("。");
  }
  const Json& l = object("lead_readiness");
  QStringList problems;
  // Adds a problem only for a positive count, so the sentence names just what needs work. Counts
  // of 3 without a source and 1 overdue read "3 条缺来源、1 条已逾期".
  auto add = [&](int64_t v, const char* what) {
    if (v > 0) problems << n(v) + QString::fromUtf8(what);
  };
  add(countAt(l, "missing_source").value_or(0), " 条缺来源");
  add(countAt(l, "missing_contact").value_or(0), " 条缺上下文");
  add(countAt(l, "missing_notes").value_or(0), " 条缺备注");
  add(missingLeadFollowUpCount(), " 条缺下次跟进");
  add(overdueLeadFollowUpCount(), " 条已逾期");
  return QStringLiteral("线索还未达到当前交付要求：") + problems.join(QStringLiteral("、")) + QStringLiteral("。");
}

int64_t DashboardData::playbookCount() const {
  return countAt(object("playbook_readiness"), "total").value_or(count("playbooks"));
}
int64_t DashboardData::playbookRunCount() const {
  return countAt(object("playbook_readiness"), "runs").value_or(count("playbook_runs"));
}
// Either the reply's own flag or the counts can satisfy this: one playbook and one run are enough
// without the flag.
bool DashboardData::hasPlaybookReadiness() const {
  return yes(object("playbook_readiness"), "delivery_ready") || (playbookCount() > 0 && playbookRunCount() > 0);
}

QString DashboardData::playbookDeliveryStatusLabel() const {
  if (hasPlaybookReadiness()) return QStringLiteral("运营 SOP 可继续复用");
  if (playbookCount() < 1) return QStringLiteral("还没有运营 SOP");
  // Reaching this point means at least one playbook exists but no run is recorded, since both
  // counts being positive would already have made it ready.
  return QStringLiteral("SOP 已就位，待执行验证");
}

QString DashboardData::playbookDeliveryStatusDescription() const {
  if (hasPlaybookReadiness()) return QStringLiteral("已有 SOP 与执行记录，内容生产、线索跟进或交付复盘可以按流程复用。");
  if (playbookCount() < 1) {
    return QStringLiteral("先用模板创建每日内容生产、线索跟进或客户交付复盘 SOP，让单点生成升级成可复用运营流程。");
  }
  return QStringLiteral("已有 ") + n(playbookCount()) +
         QStringLiteral(" 个 SOP，但还缺执行记录。建议选择一个 SOP 运行一次，验证流程能产出结果。");
}

bool DashboardData::hasConnectorExportDirectory() const {
  return !textAt(object("connector"), "export_directory").trimmed().isEmpty();
}
// Either index being readable is enough, the general one or the one for reports.
bool DashboardData::hasConnectorIndexFile() const {
  return yes(object("connector"), "index_file_readable") || yes(object("connector"), "report_index_file_readable");
}
// Recent exports, recent delivery reports or full local coverage each count as proof, so the local
// index can answer yes even when the reply's recent counts are zero.
bool DashboardData::hasConnectorExport() const {
  const Json& c = object("connector");
  return countAt(c, "recent_exports").value_or(0) > 0 || countAt(c, "recent_delivery_reports").value_or(0) > 0 ||
         evidenceSummary.hasFullCoverage();
}
bool DashboardData::hasConnectorQualityReady() const {
  return yes(object("connector"), "quality_ready") || yes(object("connector"), "latest_file_has_minimum_body");
}
bool DashboardData::hasConnectorRequiredFields() const {
  return yes(object("connector"), "latest_file_has_required_fields");
}
QString DashboardData::connectorLastExportAt() const { return textAt(object("connector"), "last_export_at").trimmed(); }
int64_t DashboardData::connectorLatestFileLineCount() const {
  return countAt(object("connector"), "latest_file_line_count").value_or(0);
}
int64_t DashboardData::connectorLatestFileCharacterCount() const {
  return countAt(object("connector"), "latest_file_character_count").value_or(0);
}
// Turns the type key into display text. An unknown or missing type is shown as content.
QString DashboardData::connectorLatestExportType() const {
  const QString t = textAt(object("connector"), "latest_export_type").trimmed();
  if (t == QLatin1String("lead")) return QStringLiteral("线索");
  if (t == QLatin1String("delivery_report")) return QStringLiteral("报告");
  return QStringLiteral("内容");
}
QString DashboardData::connectorRequiredFieldsCheckLabel() const {
  // Compares the display text from connectorLatestExportType(), not the raw key. Changing a word
  // there means changing it here and in connectorMinimumBodyCheckLabel(), or the content wording
  // is used for that type.
  const QString t = connectorLatestExportType();
  if (t == QStringLiteral("线索")) return QStringLiteral("线索字段完整");
  if (t == QStringLiteral("报告")) return QStringLiteral("报告字段完整");
  return QStringLiteral("文件字段完整");
}
QString DashboardData::connectorMinimumBodyCheckLabel() const {
  const QString t = connectorLatestExportType();
  if (t == QStringLiteral("线索")) return QStringLiteral("跟进内容达标");
  if (t == QStringLiteral("报告")) return QStringLiteral("报告内容达标");
  return QStringLiteral("正文长度达标");
}
// The reply's "ready" flag is sufficient by itself. Otherwise directory, index, export, quality
// and all four evidence kinds must hold together.
bool DashboardData::hasConnectorDeliveryReadiness() const {
  return yes(object("connector"), "ready") ||
         (hasConnectorExportDirectory() && hasConnectorIndexFile() && hasConnectorExport() &&
          hasConnectorQualityReady() && evidenceSummary.hasFullCoverage());
}

DashboardConnectorGap DashboardData::connectorGap() const {
  // The values are positional and all bool, so a swapped pair would still compile and send the
  // user to the wrong page. When all four evidence values are true, coverage is full and
  // hasConnectorExport() is true as well.
  return {hasConnectorExportDirectory(),
          hasConnectorIndexFile(),
          hasConnectorExport(),
          hasConnectorQualityReady(),
          evidenceSummary.contentAssetExports > 0,
          evidenceSummary.leadExports > 0,
          evidenceSummary.playbookRunExports > 0,
          evidenceSummary.deliveryReportExports > 0};
}

QString DashboardData::connectorQualityEvidenceLabel() const {
  // Without an export the line and character figures would be meaningless zeros, so a plain notice
  // replaces them.
  if (!hasConnectorExport()) return QStringLiteral("还没有最近导出文件");
  QString t = QStringLiteral("最近") + connectorLatestExportType() + QStringLiteral("文件 ") +
              n(connectorLatestFileLineCount()) + QStringLiteral(" 行 · ") + n(connectorLatestFileCharacterCount()) +
              QStringLiteral(" 字符 · ") + (hasConnectorRequiredFields() ? QStringLiteral("字段完整") : QStringLiteral("字段待补")) +
              QStringLiteral(" · ") + (hasConnectorQualityReady() ? QStringLiteral("正文达标") : QStringLiteral("正文待补"));
  // The export time is optional. Without it, a complete content file of 12 lines and 300
  // characters gives "最近内容文件 12 行 · 300 字符 · 字段完整 · 正文达标", followed by the coverage label.
  if (!connectorLastExportAt().isEmpty()) t += QStringLiteral(" · ") + connectorLastExportAt();
  return t + QStringLiteral(" · ") + evidenceSummary.coverageLabel();
}

QString DashboardData::deliveryReviewStatusLabel() const {
  // Readiness is tested before any count, so a reply that reports the connector as ready gets this
  // label even with no local evidence.
  if (hasConnectorDeliveryReadiness()) return QStringLiteral("可进入本地交付复核");
  if (count("content_assets") == 0) return QStringLiteral("尚未进入交付复核");
  const DashboardConnectorEvidenceSummary& e = evidenceSummary;
  if (e.contentAssetExports < 1) return QStringLiteral("待补内容证据");
  if (e.leadExports < 1) return QStringLiteral("待补线索证据");
  if (e.playbookRunExports < 1) return QStringLiteral("待补 SOP 证据");
  if (e.deliveryReportExports < 1) return QStringLiteral("待补交付报告");
  if (hasConnectorIndexFile() && hasConnectorExport()) return QStringLiteral("待核对交付目录");
  if (hasConnectorIndexFile()) return QStringLiteral("待补回查证据");
  if (hasConnectorExport()) return QStringLiteral("待补索引证据");
  return QStringLiteral("待形成首条证据");
}

// Returns the first unmet step, so the order of the checks is the order the user is led through:
// model binding, brand, plan, content, leads, playbooks, then connector and report. A workspace
// with a binding and a brand but no plan and no leads is sent to /content-plans. Moving a check
// changes which gap hides the others.
DashboardData::NextStep DashboardData::nextStep() const {
  if (!hasModelBinding()) {
    return {QStringLiteral("/billing"), QStringLiteral("去配置模型中台"), QStringLiteral("下一步先补模型中台"),
            QStringLiteral("先补齐 provider、Base URL、默认模型和 API Key，避免内容生成与线索跟进在交付使用时中断。")};
  }
  if (count("brands") == 0) {
    return {QStringLiteral("/brands"), QStringLiteral("去创建品牌"), QStringLiteral("下一步先创建品牌"),
            QStringLiteral("先把账号定位、受众和平台沉淀下来，后面的内容计划和线索链路才有业务锚点。")};
  }
  if (count("content_plans") == 0) {
    return {QStringLiteral("/content-plans"), QStringLiteral("去做内容计划"), QStringLiteral("下一步去做内容计划"),
            QStringLiteral("围绕品牌安排选题、平台和排期，把今天要推进的内容生产节奏先定下来。")};
  }
  if (count("content_assets") == 0) {
    return {QStringLiteral("/content-assets"), QStringLiteral("去生成内容"), QStringLiteral("下一步去生成内容"),
            QStringLiteral("先生成至少一篇内容资产，后面才能进入导出、本地交付和线索沉淀。")};
  }
  if (count("leads") == 0) {
    return {QStringLiteral("/leads"), QStringLiteral("去跟进线索"), QStringLiteral("下一步去跟进线索"),
            QStringLiteral("把评论区、私信和咨询沉淀成线索，补齐从内容到线索跟进的闭环。")};
  }
  // Having leads is not enough; the reply must also mark them as ready for delivery. The
  // description then lists what those leads lack.
  if (!hasLeadDeliveryReadiness()) {
    return {QStringLiteral("/leads"), QStringLiteral("补齐线索交付"), QStringLiteral("下一步补齐线索交付"),
            leadReadinessDescription()};
  }
  if (!hasPlaybookReadiness()) {
    return {QStringLiteral("/playbooks"),
            playbookRunCount() < 1 ? QStringLiteral("去创建运营 SOP") : QStringLiteral("去复核运营 SOP"),
            QStringLiteral("下一步") + playbookDeliveryStatusLabel(), playbookDeliveryStatusDescription()};
  }
  // Splits the ready connector into two cases: no report yet asks for the first export, while the
  // next check, reached with at least one report, asks to look back at it.
  if (hasConnectorDeliveryReadiness() && reportSummary.reportCount < 1) {
    return {QStringLiteral("/delivery-report"), QStringLiteral("去导出交付报告"), QStringLiteral("下一步去导出交付报告"),
            QStringLiteral("Connector 复核已经通过，但还没有正式交付报告。下一步导出交付报告，把这套本地交付证据整理成客户可读的交接材料。")};
  }
  if (hasConnectorDeliveryReadiness()) {
    return {QStringLiteral("/delivery-report"), QStringLiteral("回看交付报告"), QStringLiteral("下一步回看交付报告"),
            QStringLiteral("主链路已经跑通，建议回看最新交付报告，并继续复核 Connector 证据链是否保持可重复交付。")};
  }
  // Only reached while the connector is not ready, so the gap has at least one false flag here and
  // its row supplies route, label and text.
  const DashboardConnectorGap gap = connectorGap();
  return {gap.route(), gap.actionLabel(), QStringLiteral("下一步去做本地交付复核"), gap.description()};
}

// Follows the same brand, plan, content order as nextStep() but ignores the model binding, and
// ends at the leads page whatever the lead count is.
QString DashboardData::businessReviewRoute() const {
  if (count("brands") == 0) return QStringLiteral("/brands");
  if (count("content_plans") == 0) return QStringLiteral("/content-plans");
  if (count("content_assets") == 0) return QStringLiteral("/content-assets");
  return QStringLiteral("/leads");
}

// Counts finished steps from 0 to 7, each worth one however many items lie behind it. A total
// shown beside it has to change when a term is added or removed.
int DashboardData::deliveryChecklistDone() const {
  return int(count("content_assets") > 0) + int(count("brands") > 0) + int(count("content_plans") > 0) +
         int(hasPlaybookReadiness()) + int(hasLeadDeliveryReadiness()) + int(hasModelBinding()) +
         int(hasConnectorDeliveryReadiness());
}

// Decides between the two set-up cards in DashboardState: while this is false only the first-run
// card can show, and once it is true only the post-setup card can.
bool DashboardData::hasCoreDeliveryEntities() const {
  return count("brands") >= 1 && count("content_plans") >= 1 && playbookCount() >= 1;
}

// True as soon as one of the five conditions fails. The model binding is not among them, so a
// missing binding alone does not keep the post-setup card open.
bool DashboardData::hasPostSetupGaps() const {
  return !(count("content_assets") > 0 && hasLeadDeliveryReadiness() && hasPlaybookReadiness() &&
           hasConnectorDeliveryReadiness() && reportSummary.reportCount > 0);
}

DashboardReportSummary readDashboardReportSummary(const QString& exportDirectory) {
  bool failed = false;
  const auto array = indexArray(QDir(exportDirectory).filePath(QString::fromLatin1(services::kDeliveryReportsIndexName)), failed);
  // No file, a failed read and a value that is not an array all end in the same empty summary,
  // which the labels show as a report still to be exported.
  if (!array) return {};
  struct Entry {
    QDateTime at;
    // Points into the parsed array rather than copying the item, so the array must stay alive and
    // unchanged until the summary is built.
    const Json* item;
  };
  std::vector<Entry> entries;
  const QDateTime epoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
  for (const Json& item : *array) {
    if (!item.is_object()) continue;
    // The trailing underscore keeps the name apart from the helper at(), which its own initializer
    // calls.
    const Json* at_ = at(item, "exported_at");
    const auto parsed = at_ ? models::parseIso8601(models::textForm(*at_).toStdString()) : std::nullopt;
    entries.push_back({parsed.value_or(epoch), &item});
  }
  if (entries.empty()) return {};
  // Newest first. The stable sort keeps file order for equal times, so among entries that all lack
  // a date the first in the file is taken as the latest.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.at > b.at; });
  // The count covers every object in the array, dated or not: two dated entries and one undated
  // give 3, with name and time from the newer dated one. Items that are not objects were skipped.
  return {static_cast<int64_t>(entries.size()), textAt(*entries.front().item, "file_name"),
          textAt(*entries.front().item, "exported_at")};
}

DashboardConnectorEvidenceSummary readDashboardEvidenceSummary(const QString& exportDirectory) {
  const services::ExportIndexCounts c = services::readExportIndexCounts(exportDirectory);
  return {c.contentAssetExports, c.leadExports, c.playbookRunExports, c.deliveryReports};
}

}  // namespace orbilune::app::screens
