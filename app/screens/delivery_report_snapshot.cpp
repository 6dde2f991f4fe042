/*
 * Turns the workspace's dashboard, model binding, billing and record lists into one flat snapshot,
 * and derives from it the verdicts and the Chinese text of the delivery report. fromSources() does
 * the reading: it tolerates absent or odd values, and fails just when one of two nested dashboard
 * entries has the wrong shape. The const methods then work from the stored fields and compute
 * their answer anew on each call. Four domain checks (business loop, SOP, Connector, model) feed
 * readyCount(), whose value selects the labels, colour and summaries. deliveryTasks() breaks the
 * same checks into ordered steps that supply the next action, and exportText() assembles
 * everything into one Markdown document.
 */
#include "app/screens/delivery_report_snapshot.h"

#include <QRegularExpression>
#include <QUrl>

#include "app/core/app_theme.h"
#include "app/core/format_date.h"
#include "app/models/json_read.h"
#include "app/screens/ops_compute.h"

namespace orbilune::app::screens {

namespace {

using core::Json;

// Treats a missing key, a JSON null and a non-object parent alike: all three give nullptr, so the
// readers below need one test for "no value". The pointer refers into obj and must not outlive it.
const Json* at(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// Strict on purpose of the type: just a JSON boolean true counts. The string "true" or the number
// 1 reads as false, so a readiness flag of an unexpected type leaves its domain unready.
bool isTrue(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  return v && v->is_boolean() && v->get<bool>();
}

// Trims the value, so a text of blanks ends up empty and the isEmpty() checks in connectorReady()
// and modelReady() treat it as not configured.
QString textAt(const Json& obj, const char* key) {
  const Json* v = at(obj, key);
  return v ? models::textForm(*v).trimmed() : QString();
}

// The fallback applies to a value that is absent as well as to one that is not a whole number; see
// tolerantInt().
int64_t intAt(const Json& obj, const char* key, int64_t fallback = 0) { return tolerantInt(at(obj, key), fallback); }

// An entry that must be an object when it is there at all.
std::expected<Json, QString> objectEntry(const Json& dashboard, const char* key) {
  const Json* v = at(dashboard, key);
  // An absent or null entry becomes an empty object, so the later reads fall back to 0, false or
  // empty text and the report shows gaps instead of an error.
  if (!v) return Json::object();
  if (!v->is_object()) return std::unexpected(QStringLiteral("交付数据格式错误：%1 不是对象").arg(QLatin1String(key)));
  return *v;
}

// A base URL as scheme://host[:port]/path: what the address names, never a
// credential or key it may carry in its user part or query.
QString displayedBaseUrl(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return text;
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

// Joins the parts as they come, empty ones included: "A" with {"", "x"} keeps both separators.
// Callers that want a part left out must not pass it.
QString joinPresent(const QString& first, const QStringList& rest) {
  QStringList parts{first};
  parts += rest;
  return parts.join(QStringLiteral(" · "));
}

// Flattens an output to one line so that it fits a list entry. Trimming comes first, so an output
// of nothing but whitespace gets the placeholder. The limit excludes the ellipsis: with limit 36,
// a text of 40 QChars becomes its first 36 plus "…", while one of exactly 36 stays whole.
QString runOutput(const QString& output, int limit) {
  QString text = output.trimmed();
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (text.isEmpty()) return QStringLiteral("待补执行产出");
  if (text.size() > limit) return text.left(limit) + QStringLiteral("…");
  return text;
}

// Status, operator and shortened output, in that order; a run without an operator name is credited
// to "founder".
QString runLine(const services::PlaybookRunItem& run, int limit) {
  const QString op = run.operatorName.isEmpty() ? QStringLiteral("founder") : run.operatorName;
  return QStringList{run.status, op, runOutput(run.output, limit)}.join(QStringLiteral(" · "));
}

// Applies line to the first five items in source order, or to fewer when the list is shorter. An
// empty result therefore means an empty source list, which the SOP checks rely on when they test
// playbookLines.
template <class T, class F>
QStringList firstFive(const std::vector<T>& items, F line) {
  QStringList out;
  for (size_t i = 0; i < items.size() && i < 5; ++i) out << line(items[i]);
  return out;
}

QString count(int64_t n) { return QString::number(n); }

// Puts the samples on a single line of the export, with none standing in for an empty list so that
// no label is left without a value.
QString joinedOr(const QStringList& lines, const QString& none) {
  return lines.isEmpty() ? none : lines.join(QStringLiteral("；"));
}

QString orText(const QString& value, const QString& none) { return value.isEmpty() ? none : value; }

}  // namespace

// Reads a count that may arrive as a JSON number or as text. A JSON number goes straight to
// ops::num(); any other value must look like a whole number first, otherwise the fallback is
// returned.
int64_t tolerantInt(const Json* value, int64_t fallback) {
  if (!value) return fallback;
  if (value->is_number()) return ops::num(*value);
  // Anchored at both ends, after trimming: " 42 " and "+7" pass, while "12.5", "1e3" and an empty
  // text give the fallback. Being static, the pattern is compiled once.
  static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
  const QString text = value->is_null() ? QString() : models::textForm(*value).trimmed();
  if (!whole.match(text).hasMatch()) return fallback;
  return ops::num(*value);
}

// Builds the snapshot in one pass. The error text names the offending entry; the other reads
// cannot fail, they fall back to defaults.
std::expected<DeliveryReportSnapshot, QString> DeliveryReportSnapshot::fromSources(const DeliveryReportSources& s) {
  const Json& d = s.dashboard;
  // Both nested entries are checked before any field is filled, so a caller gets either a complete
  // snapshot or an error, never a half-filled one.
  auto connector = objectEntry(d, "connector");
  if (!connector) return std::unexpected(connector.error());
  auto leads = objectEntry(d, "lead_readiness");
  if (!leads) return std::unexpected(leads.error());
  const Json& c = *connector;
  const Json& l = *leads;
  const Json& m = s.modelBinding;

  DeliveryReportSnapshot r;
  r.brandCount = intAt(d, "brands");
  r.contentPlanCount = intAt(d, "content_plans");
  r.contentAssetCount = intAt(d, "content_assets");
  // Prefers the total of the lead readiness entry and uses the dashboard's own count just when
  // that is absent or not a whole number. Without "total" and with "leads" 12 the result is 12; a
  // "total" of 0 stays 0.
  r.leadTotal = intAt(l, "total", intAt(d, "leads"));
  r.leadReadyCount = intAt(l, "ready");
  // Taken over as a ready verdict, not derived from the counts around it, so the counts serve for
  // wording while this flag decides the business loop.
  r.leadDeliveryReady = isTrue(l, "delivery_ready");
  r.missingFollowUpCount = intAt(l, "missing_follow_up");
  r.overdueFollowUpCount = intAt(l, "overdue_follow_up");
  r.hasExportDirectory = !textAt(c, "export_directory").isEmpty();
  // Either index file is enough here, just as either kind of export is enough on the next line.
  r.indexReadable = isTrue(c, "index_file_readable") || isTrue(c, "report_index_file_readable");
  r.hasRecentExports = intAt(c, "recent_exports") >= 1 || intAt(c, "recent_delivery_reports") >= 1;
  r.requiredFieldsReady = isTrue(c, "latest_file_has_required_fields");
  // Two flags can vouch for quality; one of them being true suffices.
  r.qualityReady = isTrue(c, "quality_ready") || isTrue(c, "latest_file_has_minimum_body");
  r.latestFileLineCount = intAt(c, "latest_file_line_count");
  r.latestFileCharacterCount = intAt(c, "latest_file_character_count");
  r.lastExportAt = textAt(c, "last_export_at");
  r.latestExportType = textAt(c, "latest_export_type");
  r.modelProvider = textAt(m, "provider");
  r.modelBaseUrl = displayedBaseUrl(textAt(m, "base_url"));
  r.defaultModel = textAt(m, "default_model");
  r.hasApiKey = isTrue(m, "has_api_key");
  // A missing or null status counts as "active", so a binding without this key is not taken for a
  // disabled one in modelReady().
  r.modelStatus = at(m, "status") ? textAt(m, "status") : QStringLiteral("active");
  r.subscriptionPlan = textAt(s.billing.subscription, "plan");
  r.usedTokens = intAt(s.billing.usage, "tokens");
  r.tokenLimit = intAt(s.billing.limits, "tokens");

  // Each kind has its own shape for unnamed records: a brand without a name drops its platform,
  // and an untitled plan drops the platform but keeps its status.
  r.brandLines = firstFive(s.brands, [](const models::BrandItem& b) {
    return b.name.isEmpty() ? QStringLiteral("未命名品牌") : joinPresent(b.name, {b.platform});
  });
  r.contentPlanLines = firstFive(s.plans, [](const models::ContentPlanItem& p) {
    return p.title.isEmpty() ? joinPresent(QStringLiteral("未命名计划"), {p.status})
                             : joinPresent(p.title, {p.platform, p.status});
  });
  r.contentAssetLines = firstFive(s.assets, [](const models::ContentAssetItem& a) {
    return joinPresent(a.title.isEmpty() ? QStringLiteral("未命名内容") : a.title, {a.status});
  });
  // An unnamed lead keeps its status but loses the intent level.
  r.leadLines = firstFive(s.leads, [](const models::LeadItem& lead) {
    return lead.nickname.isEmpty() ? joinPresent(QStringLiteral("未命名线索"), {lead.status})
                                   : joinPresent(lead.nickname, {lead.intentLevel, lead.status});
  });
  r.playbookLines = firstFive(s.playbooks, [](const services::PlaybookItem& p) {
    return joinPresent(p.name.isEmpty() ? QStringLiteral("未命名 SOP") : p.name, {p.status});
  });
  // The same first five runs are kept twice: cut at 36 characters for the overview line and at 72
  // for the excerpt, so both lists always match in length and order.
  r.playbookRunLines = firstFive(s.playbookRuns, [](const services::PlaybookRunItem& run) { return runLine(run, 36); });
  r.playbookRunExcerpts =
      firstFive(s.playbookRuns, [](const services::PlaybookRunItem& run) { return runLine(run, 72); });

  // Takes the first SOP run export and stops, so the "latest" in the label holds as long as
  // recentExports is ordered newest first. The two or three lines added here are also the proof
  // that hasPlaybookExportEvidence() and connectorReady() look for.
  for (const services::ExportIndexRecord& e : s.recentExports) {
    if (e.exportType != QLatin1String("playbook_run")) continue;
    r.playbookEvidenceLines << QStringLiteral("最近 SOP 执行证据：") + e.fileName;
    if (!e.assetTitle.trimmed().isEmpty()) r.playbookEvidenceLines << QStringLiteral("证据标题：") + e.assetTitle.trimmed();
    r.playbookEvidenceLines << QStringLiteral("导出时间：") + core::formatDate(e.exportedAt);
    break;
  }
  // Collects up to five non-blank scenarios from the whole list. Unlike firstFive(), it skips
  // blank ones without using up a place, so a scenario of the seventh playbook can still appear.
  for (const services::PlaybookItem& p : s.playbooks) {
    if (r.playbookScenarios.size() >= 5) break;
    if (!p.scenario.trimmed().isEmpty()) r.playbookScenarios << p.scenario.trimmed();
  }
  // Finds the latest activity over all runs, whatever their status, while just "completed" ones
  // are counted. Completion time wins over start time within a run: one completed at 10:00 and
  // another merely started at 11:00 give 11:00.
  std::optional<QDateTime> latest;
  for (const services::PlaybookRunItem& run : s.playbookRuns) {
    if (run.status == QLatin1String("completed")) ++r.completedRunCount;
    const std::optional<QDateTime>& t = run.completedAt ? run.completedAt : run.startedAt;
    if (t && (!latest || *t > *latest)) latest = t;
  }
  // Converted to local time after the comparison, for display alone; without any dated run the
  // text stays empty and the report prints its placeholder.
  if (latest) r.latestRunAt = latest->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return r;
}

// One record of each kind is enough for brands, plans and assets; leads are judged by the
// readiness flag, not by their number.
bool DeliveryReportSnapshot::businessLoopReady() const {
  return brandCount >= 1 && contentPlanCount >= 1 && contentAssetCount >= 1 && leadDeliveryReady;
}

// Needs a known SOP and at least one completed run. The two are checked separately, so the run is
// not matched to a particular SOP.
bool DeliveryReportSnapshot::hasPlaybookExecution() const { return !playbookLines.isEmpty() && completedRunCount > 0; }
bool DeliveryReportSnapshot::hasPlaybookExportEvidence() const { return !playbookEvidenceLines.isEmpty(); }
bool DeliveryReportSnapshot::playbookReady() const { return hasPlaybookExecution() && hasPlaybookExportEvidence(); }

// Also demands SOP run evidence, so a content or lead export alone cannot satisfy it. As
// playbookReady() needs the same evidence, its absence costs two domains at once: with everything
// else in place, readyCount() is 2, not 3.
bool DeliveryReportSnapshot::connectorReady() const {
  return hasExportDirectory && indexReadable && requiredFieldsReady && qualityReady && hasRecentExports &&
         !latestExportType.isEmpty() && !playbookEvidenceLines.isEmpty();
}

// Rules out the status "disabled" and nothing else; any other status passes once provider, base
// URL, default model and key are present.
bool DeliveryReportSnapshot::modelReady() const {
  return modelStatus != QLatin1String("disabled") && !modelProvider.isEmpty() && !modelBaseUrl.isEmpty() &&
         !defaultModel.isEmpty() && hasApiKey;
}

// Ranges from 0 to 4, one per domain. The texts and the colour below compare against 4 and 3, and
// exportText() prints "/ 4", so a fifth domain would mean changing all of these together.
int DeliveryReportSnapshot::readyCount() const {
  return int(businessLoopReady()) + int(playbookReady()) + int(connectorReady()) + int(modelReady());
}

QString DeliveryReportSnapshot::overallLabel() const {
  const int n = readyCount();
  return n == 4 ? QStringLiteral("可进入客户交付") : n == 3 ? QStringLiteral("接近进入客户交付") : QStringLiteral("建设中");
}

// Uses the same thresholds as overallLabel(); change them together or the colour will contradict
// the text.
QColor DeliveryReportSnapshot::overallColor() const {
  const int n = readyCount();
  return n == 4 ? core::AppColors::readyGreen : n == 3 ? core::AppColors::warningAmber : core::AppColors::accentViolet;
}

QString DeliveryReportSnapshot::handoffReadinessLabel() const {
  const int n = readyCount();
  return n == 4   ? QStringLiteral("可进入客户交付")
         : n == 3 ? QStringLiteral("建议补齐最后缺口")
                  : QStringLiteral("继续按清单推进");
}

// Three levels: 4 reads as deliverable, 3 as nearly there, and 0 to 2 as internal use.
QString DeliveryReportSnapshot::customerSummary() const {
  const int n = readyCount();
  if (n == 4) {
    return QStringLiteral(
        "本工作区已具备品牌定位、内容生产、线索跟进、运营 SOP、模型配置和本地 Connector "
        "证据链。导出最新交付报告并附上本地证据后，可用于客户阶段性交付、月度复盘和后续续费沟通。");
  }
  if (n == 3) {
    return QStringLiteral("本工作区已具备主要交付能力，剩余缺口集中在少数复核项。建议先补齐风险项，再对客户输出正式交付报告。");
  }
  return QStringLiteral(
      "本工作区仍在补齐客户交付条件，当前报告更适合内部推进使用，建议补齐四个交付域后再作为正式交付材料输出。");
}

QString DeliveryReportSnapshot::overallDescription() const {
  const int n = readyCount();
  if (n == 4) {
    return QStringLiteral(
        "业务闭环、运营 SOP、本地交付证据和模型中台均已就位。下一步可导出最新交付报告，并结合 Connector "
        "证据完成客户交接复核。");
  }
  // Covers 0 to 3 finished domains; with two ready it reads "2 / 4".
  return QStringLiteral("当前已完成 ") + count(n) + QStringLiteral(" / 4 个交付域，优先补齐未达标项，再进入扩展能力和体验优化。");
}

QString DeliveryReportSnapshot::customerNarrative() const {
  if (readyCount() == 4) {
    return QStringLiteral(
        "本工作区已经沉淀出从品牌定位、内容生产、线索跟进、运营 SOP "
        "到本地证据回查的交付基础。对客户交接或内部复盘时，优先以最新导出的交付报告和 Connector 证据路径为准。");
  }
  return QStringLiteral("本工作区正在从功能可用推进到客户可复核。建议先补齐未达标交付域，再把这页用于客户复盘。");
}

// The order of the checks matters: no leads at all comes before the readiness flag, and the gaps
// are listed last. Two missing and one overdue follow-up give "2 条缺跟进 · 1 条逾期"; if neither count
// is positive, a general hint about source or follow-up data is returned.
QString DeliveryReportSnapshot::leadStatusDescription() const {
  if (leadTotal == 0) return QStringLiteral("待沉淀首批线索");
  if (leadDeliveryReady) return QStringLiteral("来源、上下文、备注和跟进齐备");
  QStringList parts;
  if (missingFollowUpCount > 0) parts << count(missingFollowUpCount) + QStringLiteral(" 条缺跟进");
  if (overdueFollowUpCount > 0) parts << count(overdueFollowUpCount) + QStringLiteral(" 条逾期");
  return parts.isEmpty() ? QStringLiteral("待补来源或跟进信息") : parts.join(QStringLiteral(" · "));
}

// Any value other than the two named types, an empty one included, is labelled as content.
QString DeliveryReportSnapshot::connectorTypeLabel() const {
  if (latestExportType == QLatin1String("lead")) return QStringLiteral("线索");
  if (latestExportType == QLatin1String("delivery_report")) return QStringLiteral("报告");
  return QStringLiteral("内容");
}

QString DeliveryReportSnapshot::connectorQualityLabel() const {
  return latestExportType == QLatin1String("lead") ? QStringLiteral("跟进内容达标") : QStringLiteral("正文长度达标");
}

QString DeliveryReportSnapshot::connectorDescription() const {
  // Must come first: without a recent export the line and character counts below would describe no
  // file.
  if (!hasRecentExports) return QStringLiteral("还没有形成最近导出记录，建议先从内容资产或线索页面完成一次本地导出。");
  QString text = QStringLiteral("最近") + connectorTypeLabel() + QStringLiteral("文件 ") + count(latestFileLineCount) +
                 QStringLiteral(" 行 · ") + count(latestFileCharacterCount) + QStringLiteral(" 字符");
  // The export time is shown as received, without formatting, and is left out when empty.
  if (!lastExportAt.isEmpty()) text += QStringLiteral(" · ") + lastExportAt;
  return text + QStringLiteral("，用于回查字段完整性和内容质量。");
}

// Goes from the strongest state to the weakest, each branch relying on the earlier ones having
// failed: evidence exported, run completed, SOP created, nothing yet.
QString DeliveryReportSnapshot::playbookStatusLabel() const {
  if (playbookReady()) {
    return QStringLiteral("已沉淀 ") + count(playbookLines.size()) + QStringLiteral(" 个 SOP · ") +
           count(completedRunCount) + QStringLiteral(" 次完成执行 · Connector SOP 证据可回查");
  }
  if (hasPlaybookExecution()) return QStringLiteral("已有 SOP 和执行记录，待导出 SOP 执行证据");
  if (!playbookLines.isEmpty()) return QStringLiteral("已有 SOP，待完成首次执行");
  return QStringLiteral("待创建首个运营 SOP");
}

QString DeliveryReportSnapshot::playbookDescription() const {
  if (playbookReady()) {
    QString text = QStringLiteral("运营 SOP 已沉淀为可复用流程、执行记录和 Connector 本地证据");
    if (!latestRunAt.isEmpty()) text += QStringLiteral("，最近执行 ") + latestRunAt;
    return text + QStringLiteral("，可支撑内容生产、线索跟进或客户复盘。");
  }
  if (playbookLines.isEmpty()) {
    return QStringLiteral("还没有可复核的运营 SOP，建议用内置模板创建内容生产、线索跟进或客户交付复盘 SOP。");
  }
  // Reached with an SOP present but playbookReady() false, so a completed run here means that just
  // the export evidence is missing.
  if (hasPlaybookExecution()) {
    return QStringLiteral(
        "已有运营 SOP 和执行记录，但还缺 SOP 执行导出证据，建议在 SOP 页导出最近一次执行结果并回查本地文件。");
  }
  return QStringLiteral("已有运营 SOP，但还缺 completed 执行记录，建议选择一个 SOP 运行一次并检查输出质量。");
}

// Opens with the plan name in both cases, or with a neutral phrase when the subscription carries
// none.
QString DeliveryReportSnapshot::modelDescription() const {
  const QString plan = subscriptionPlan.isEmpty() ? QStringLiteral("当前套餐") : subscriptionPlan;
  if (modelReady()) {
    return plan + QStringLiteral(" 已绑定 ") + modelProvider + QStringLiteral(" / ") + defaultModel +
           QStringLiteral("，可支撑内容生成、线索跟进和交付复盘。");
  }
  return plan + QStringLiteral(" 已展示额度信息，但模型 Provider、Base URL、默认模型或 API Key 尚未补齐。");
}

// The order of the list is the order of work: nextBlockingTask() and nextRecommendations() take
// unfinished entries from the front, so moving an entry changes the advice given. All seven are
// done exactly when all four domains are ready, because the brand, plan, asset and lead tasks
// together equal businessLoopReady().
std::vector<DeliveryTask> DeliveryReportSnapshot::deliveryTasks() const {
  const bool execution = hasPlaybookExecution();
  QString sopDescription;
  if (playbookReady()) {
    sopDescription = playbookStatusLabel();
  } else if (!playbookLines.isEmpty() && completedRunCount > 0) {
    sopDescription = QStringLiteral("已有 ") + count(completedRunCount) +
                     QStringLiteral(" 次 completed 执行记录，还需要导出最近一次 SOP 执行，让 Connector 本地证据可回查。");
  } else {
    sopDescription = QStringLiteral("至少创建一个 SOP 并完成一次模型执行，补齐计划到执行的证据。");
  }
  // Each entry gives title, done flag, page location, button text and description. The SOP entry
  // changes title and button once a completed run exists, since the remaining step is then the
  // export and no longer the run.
  return {
      {QStringLiteral("配置工作区模型中台"), modelReady(), QStringLiteral("/billing"), QStringLiteral("去配置模型"),
       modelReady() ? QStringLiteral("Provider、Base URL、默认模型和 API Key 已就位。")
                    : QStringLiteral("补齐 Provider、Base URL、默认模型和 API Key，保证生成与跟进能力可用。")},
      {QStringLiteral("建立客户品牌底座"), brandCount > 0, QStringLiteral("/brands"), QStringLiteral("去创建品牌"),
       brandCount < 1 ? QStringLiteral("先沉淀客户账号定位、平台和受众。")
                      : QStringLiteral("已沉淀 ") + count(brandCount) + QStringLiteral(" 个品牌。")},
      {QStringLiteral("安排内容计划"), contentPlanCount > 0, QStringLiteral("/content-plans"), QStringLiteral("去做计划"),
       contentPlanCount < 1 ? QStringLiteral("为客户建立可执行的选题和排期。")
                            : QStringLiteral("已沉淀 ") + count(contentPlanCount) + QStringLiteral(" 条内容计划。")},
      {QStringLiteral("生成可复核内容资产"), contentAssetCount > 0, QStringLiteral("/content-assets"),
       QStringLiteral("去生成内容"),
       contentAssetCount < 1 ? QStringLiteral("至少生成一条可导出的内容资产。")
                             : QStringLiteral("已有 ") + count(contentAssetCount) + QStringLiteral(" 条内容资产。")},
      {QStringLiteral("沉淀线索跟进"), leadDeliveryReady, QStringLiteral("/leads"), QStringLiteral("去补线索"),
       leadDeliveryReady ? QStringLiteral("线索来源、上下文、备注和跟进信息已就位。") : leadStatusDescription()},
      {execution ? QStringLiteral("导出运营 SOP 执行证据") : QStringLiteral("沉淀可执行运营 SOP"), playbookReady(),
       QStringLiteral("/playbooks"), execution ? QStringLiteral("去导出证据") : QStringLiteral("去执行 SOP"),
       sopDescription},
      {QStringLiteral("完成本地交付证据链"), connectorReady(), QStringLiteral("/connector"),
       QStringLiteral("去复核 Connector"),
       connectorReady() ? QStringLiteral("导出目录、索引、最近导出和文件质量已就位。") : connectorDescription()},
  };
}

// Returns the first unfinished task. The list is a temporary owned by this loop, so the task can
// be moved out of it instead of copied.
std::optional<DeliveryTask> DeliveryReportSnapshot::nextBlockingTask() const {
  for (DeliveryTask& t : deliveryTasks()) {
    if (!t.done) return std::move(t);
  }
  return std::nullopt;
}

// At most four unfinished tasks, in task order; with six open, the last two are left out until
// earlier ones are done.
QStringList DeliveryReportSnapshot::nextRecommendations() const {
  QStringList out;
  for (const DeliveryTask& t : deliveryTasks()) {
    if (out.size() >= 4) break;
    if (!t.done) out << t.title + QStringLiteral("：") + t.description;
  }
  return out;
}

QString DeliveryReportSnapshot::handoffReadinessDescription() const {
  const auto task = nextBlockingTask();
  // No open task means that all four domains are ready, which is what makes this text's claim
  // true. A change to deliveryTasks() or readyCount() has to keep the two in agreement.
  if (!task) {
    return QStringLiteral(
        "四个交付域均已就位。现在优先导出正式交付报告，并附上 Connector 证据目录与报告路径，进入客户交接复核或续费沟通。");
  }
  return QStringLiteral("下一步优先处理“") + task->title + QStringLiteral("”：") + task->description;
}

// Collects each gap separately, without a cap. A single missing SOP export yields two entries, one
// here for the SOP and one for the Connector, as both checks depend on it.
QStringList DeliveryReportSnapshot::riskItems() const {
  QStringList out;
  if (!modelReady()) out << QStringLiteral("模型中台未完全绑定，内容生成、线索跟进或报告复盘可能在交付时中断。");
  if (brandCount == 0) out << QStringLiteral("还没有品牌底座，后续内容和线索缺少客户业务锚点。");
  if (contentPlanCount == 0) out << QStringLiteral("还没有内容计划，无法证明后续运营节奏可持续。");
  if (contentAssetCount == 0) out << QStringLiteral("还没有内容资产，无法进入导出和客户交接复核。");
  if (!leadDeliveryReady) out << QStringLiteral("线索交付信息未达标，内容到线索跟进的闭环证据不足。");
  if (!hasPlaybookExecution()) out << QStringLiteral("运营 SOP 尚未完成执行验证，流程复用能力还缺证据。");
  // Excludes the previous case by asking for a completed run, so the SOP contributes one risk at
  // most.
  if (hasPlaybookExecution() && !hasPlaybookExportEvidence()) {
    out << QStringLiteral("运营 SOP 已有执行记录，但还没有导出为 Connector SOP 证据，客户无法直接回查执行产出。");
  }
  if (!connectorReady()) {
    out << QStringLiteral("Connector 导出目录、索引、最近导出或文件质量未全部达标，本地交付证据链仍需复核。");
  }
  return out;
}

// One item per domain, then a closing one for the hand-over itself, which is done just when all
// four domains are. The SOP item has three texts, to tell a missing run from a missing export.
std::vector<DeliveryHandoffChecklistItem> DeliveryReportSnapshot::handoffChecklist() const {
  return {
      {businessLoopReady(),
       businessLoopReady()
           ? QStringLiteral("业务闭环：已具备品牌、内容计划、内容资产和可继续推进的线索，可向客户展示从内容到线索跟进的路径。")
           : QStringLiteral("业务闭环：先补齐品牌、内容计划、内容资产和线索关键字段，避免报告只剩数量统计。")},
      {playbookReady(),
       playbookReady() ? QStringLiteral("运营 SOP：已有 SOP、执行记录和 Connector SOP 证据，可作为客户复盘时的流程复用证据。")
       : hasPlaybookExecution()
           ? QStringLiteral("运营 SOP：已有 SOP 执行记录，但还需要导出 SOP 执行证据，让客户可从 Connector 目录回查。")
           : QStringLiteral("运营 SOP：至少创建一个 SOP 并完成一次执行，补齐流程到结果的证据。")},
      {connectorReady(), connectorReady()
                             ? QStringLiteral("本地证据：Connector 导出目录、索引、最近导出和文件质量均已就位。")
                             : QStringLiteral("本地证据：完成一次内容/线索导出，并核对 exports_index.json、字段完整性和正文质量。")},
      {modelReady(), modelReady()
                         ? QStringLiteral("模型中台：工作区专属 provider、Base URL、默认模型和 API Key 已可继续使用。")
                         : QStringLiteral("模型中台：补齐 provider、Base URL、默认模型和 API Key，保证客户交付时生成链路可用。")},
      {readyCount() == 4, readyCount() == 4
                              ? QStringLiteral("客户交接：导出交付报告后，附上 Connector 目录和报告路径即可进入客户交接复核。")
                              : QStringLiteral("客户交接：暂不建议直接对外交付，先完成上方未达标项再导出正式报告。")},
  };
}

// Never empty: with no risk it returns one reassuring line, so the section under its heading in
// the export always has content.
QStringList DeliveryReportSnapshot::riskLines() const {
  QStringList out;
  for (const QString& r : riskItems()) out << QStringLiteral("- ") + r;
  if (out.isEmpty()) out << QStringLiteral("- 暂无阻断性交付风险。");
  return out;
}

// The fallback line appears just when every task is done, and then points to review and renewal
// talks.
QStringList DeliveryReportSnapshot::recommendationLines() const {
  QStringList out;
  for (const QString& r : nextRecommendations()) out << QStringLiteral("- ") + r;
  if (out.isEmpty()) out << QStringLiteral("- 进入交付报告复核、Connector 证据回查和续费/加购沟通。");
  return out;
}

// Builds the report as Markdown, one list element per line. The empty strings become the blank
// lines around headings, and the final join adds no newline at the end.
QString DeliveryReportSnapshot::exportText() const {
  // Picks one of two words for a yes/no line. The literals arrive as plain char pointers, hence
  // the explicit UTF-8 conversion.
  auto yes = [](bool b, const char* y, const char* n) { return QString::fromUtf8(b ? y : n); };
  QStringList l;
  l << QStringLiteral("# OrbiLune 客户交付报告") << QString() << QStringLiteral("## 总体结论")
    << QStringLiteral("- 完成状态：") + overallLabel()
    << QStringLiteral("- 交付域完成度：") + count(readyCount()) + QStringLiteral(" / 4")
    << QStringLiteral("- 说明：") + overallDescription() << QString() << QStringLiteral("## 客户摘要")
    << customerSummary() << QString() << QStringLiteral("## 风险项");
  // riskLines() and recommendationLines() are whole lists, so they are appended between the chains
  // to keep their place under their own headings.
  l += riskLines();
  l << QString() << QStringLiteral("## 下一步建议");
  l += recommendationLines();
  // Missing texts get a placeholder, so each label has a value. Token usage shows a limit just
  // when that is above 0: 1200 used of 5000 reads "1200 / 5000", and with a limit of 0 just
  // "1200".
  l << QString() << QStringLiteral("## 业务闭环") << QStringLiteral("- 品牌资产：") + count(brandCount)
    << QStringLiteral("- 内容计划：") + count(contentPlanCount)
    << QStringLiteral("- 内容资产：") + count(contentAssetCount)
    << QStringLiteral("- 线索就位：") + count(leadReadyCount) + QStringLiteral(" / ") + count(leadTotal)
    << QStringLiteral("- 线索状态：") + leadStatusDescription() << QString() << QStringLiteral("## 运营 SOP")
    << QStringLiteral("- 当前状态：") + (playbookReady()           ? QStringLiteral("已验证")
                                         : hasPlaybookExecution() ? QStringLiteral("待导出证据")
                                                                  : QStringLiteral("待验证"))
    << QStringLiteral("- SOP 数量：") + count(playbookLines.size())
    << QStringLiteral("- 完成执行：") + count(completedRunCount)
    << QStringLiteral("- 最近执行：") + orText(latestRunAt, QStringLiteral("暂无"))
    << QStringLiteral("- Connector SOP 证据：") + yes(hasPlaybookExportEvidence(), "可回查", "待导出") << QString()
    << QStringLiteral("## 本地交付证据")
    << QStringLiteral("- 当前状态：") + yes(connectorReady(), "可回查", "待导出")
    << QStringLiteral("- 最近导出类型：") + connectorTypeLabel()
    << QStringLiteral("- 最近文件质量：") + count(latestFileLineCount) + QStringLiteral(" 行 · ") +
           count(latestFileCharacterCount) + QStringLiteral(" 字符")
    << QStringLiteral("- 导出时间：") + orText(lastExportAt, QStringLiteral("暂无"))
    << QStringLiteral("- 导出目录：") + yes(hasExportDirectory, "已配置", "待配置")
    << QStringLiteral("- 索引文件：") + yes(indexReadable, "可读", "待生成")
    << QStringLiteral("- 最近导出：") + yes(hasRecentExports, "可回查", "待导出")
    << QStringLiteral("- 字段完整：") + yes(requiredFieldsReady, "是", "否")
    << QStringLiteral("- ") + connectorQualityLabel() + QStringLiteral("：") + yes(qualityReady, "是", "否") << QString()
    << QStringLiteral("## 模型中台与套餐") << QStringLiteral("- 套餐：") + orText(subscriptionPlan, QStringLiteral("未识别"))
    << QStringLiteral("- Token 用量：") +
           (tokenLimit > 0 ? count(usedTokens) + QStringLiteral(" / ") + count(tokenLimit) : count(usedTokens))
    << QStringLiteral("- Provider：") + orText(modelProvider, QStringLiteral("待配置"))
    << QStringLiteral("- Base URL：") + orText(modelBaseUrl, QStringLiteral("待配置"))
    << QStringLiteral("- 默认模型：") + orText(defaultModel, QStringLiteral("待配置"))
    << QStringLiteral("- API Key：") + yes(hasApiKey, "已配置", "待配置") << QStringLiteral("- 状态：") + modelStatus
    << QString() << QStringLiteral("## 客户复核明细样本")
    << QStringLiteral("- 品牌：") + joinedOr(brandLines, QStringLiteral("暂无样本"))
    << QStringLiteral("- 内容计划：") + joinedOr(contentPlanLines, QStringLiteral("暂无样本"))
    << QStringLiteral("- 内容资产：") + joinedOr(contentAssetLines, QStringLiteral("暂无样本"))
    << QStringLiteral("- 线索：") + joinedOr(leadLines, QStringLiteral("暂无样本"))
    << QStringLiteral("- 运营 SOP：") + joinedOr(playbookLines, QStringLiteral("暂无样本"))
    << QStringLiteral("- SOP 执行：") + joinedOr(playbookRunLines, QStringLiteral("暂无记录"))
    << QStringLiteral("- 执行证据摘录：") + joinedOr(playbookRunExcerpts, QStringLiteral("暂无摘录"))
    << QStringLiteral("- Connector SOP 证据：") + joinedOr(playbookEvidenceLines, QStringLiteral("暂无 SOP 执行导出记录"))
    << QString() << QStringLiteral("## 交付任务清单");
  // Rendered as Markdown check boxes, "[x]" for done and "[ ]" for open. Finished tasks stay in
  // the list here, unlike in the recommendations.
  for (const DeliveryTask& t : deliveryTasks()) {
    l << QStringLiteral("- [") + (t.done ? QStringLiteral("x") : QStringLiteral(" ")) + QStringLiteral("] ") + t.title +
             QStringLiteral("：") + t.description;
  }
  l << QString() << QStringLiteral("## 客户交接清单");
  for (const DeliveryHandoffChecklistItem& i : handoffChecklist()) {
    l << QStringLiteral("- [") + (i.done ? QStringLiteral("x") : QStringLiteral(" ")) + QStringLiteral("] ") + i.text;
  }
  l << QString() << QStringLiteral("## 客户交接说明") << customerNarrative();
  return l.join(QLatin1Char('\n'));
}

}  // namespace orbilune::app::screens
