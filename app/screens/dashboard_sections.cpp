/*
 * Derives what the dashboard sections show from one loaded DashboardData, with no state kept
 * between calls beyond the easing curve in fadeInOpacity. The builders ask the data object for
 * counts, readiness flags and the connector gap, then let those answers choose texts, colours and
 * routes. quotaCheckpoints is the exception: it reads two JSON objects, which
 * deliveryChecklistItems takes from the account summary. Flags tested in several places are read
 * once at the top of a builder, so one section's parts agree with each other. fadeInOpacity uses
 * no dashboard data and maps animation time to opacity.
 */
#include "app/screens/dashboard_sections.h"

#include <QEasingCurve>

#include "app/core/app_theme.h"
#include "app/screens/delivery_report_snapshot.h"

namespace orbilune::app::screens {

namespace {

using core::AppColors;
using core::Json;

const QColor kGrey = AppColors::mutedText;

QString numberText(int64_t v) { return QString::number(v); }

// A non-object, a missing key and a non-number all read as 0. For a quota limit that matters,
// because quotaCheckpoints counts a limit of 0 as met.
int64_t wholeAt(const Json& obj, const char* key) {
  if (!obj.is_object()) return 0;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return 0;
  return tolerantInt(&*it);
}

// Returns a copy, and turns a missing or non-object section into an empty object. wholeAt then
// reads 0 for its keys, so an account summary without usage and limits shows each quota as "0 / 0"
// and met.
Json accountObject(const DashboardData& d, const char* key) {
  auto it = d.accountSummary.find(key);
  return it != d.accountSummary.end() && it->is_object() ? *it : Json::object();
}

}  // namespace

// Done is tested before blocked because a step can be both: with a model bound but no content
// plan, the model step in deliverySteps is done and blocked, and it shows green.
QColor DeliveryStepData::displayColor() const { return done ? AppColors::readyGreen : blocked ? kGrey : color; }

// The 7 is written into the text and again into reviewSectionComplete, so the two must change
// together. It is not taken from the size of deliverySteps, which returns eight entries.
QString dashboardProgressText(const DashboardData& d) {
  return numberText(d.deliveryChecklistDone()) + QStringLiteral(" / 7 已就位");
}

// Lead readiness alone is not enough: one brand, one content plan and one content asset must exist
// as well. The result decides whether the first review domain turns ready.
bool businessLoopReady(const DashboardData& d) {
  return d.count("brands") >= 1 && d.count("content_plans") >= 1 && d.count("content_assets") >= 1 &&
         d.hasLeadDeliveryReadiness();
}

QString connectorReviewText(const DashboardData& d) {
  return d.hasConnectorDeliveryReadiness() ? QStringLiteral("Connector 目录、索引、回查记录和最近文件质量都可继续回查。")
                                           : d.connectorGap().description();
}

bool reviewSectionComplete(int done) { return done >= 7; }

std::vector<DeliveryReviewDomain> deliveryReviewDomains(const DashboardData& d) {
  // Applies the ready rule in one place: once ready is true, the text and colour passed in are
  // dropped for the shared line and green. The descriptions given below therefore show just while
  // a domain is not ready, but the route is kept in both states.
  auto domain = [](QString title, QString text, bool ready, QString icon, QColor own, QString route) {
    return DeliveryReviewDomain{std::move(title), ready ? QStringLiteral("四域条件已就位") : std::move(text), ready,
                                std::move(icon), ready ? AppColors::readyGreen : own, std::move(route)};
  };
  const bool model = d.hasModelBinding();
  // The order here is the order of the result. The SOP domain links to the leads page until lead
  // readiness holds, since the SOP step builds on leads, and to the playbooks page after that.
  return {
      domain(QStringLiteral("业务闭环"),
             d.hasLeadDeliveryReadiness() ? QStringLiteral("品牌、内容计划、内容资产和线索跟进已经形成业务闭环。")
                                          : d.leadReadinessDescription(),
             businessLoopReady(d), QStringLiteral("sync"), AppColors::primaryBlue, d.businessReviewRoute()),
      domain(QStringLiteral("运营 SOP"), d.playbookDeliveryStatusDescription(), d.hasPlaybookReadiness(),
             QStringLiteral("route"), AppColors::accentViolet,
             d.hasLeadDeliveryReadiness() ? QStringLiteral("/playbooks") : QStringLiteral("/leads")),
      domain(QStringLiteral("本地 Connector"), connectorReviewText(d), d.hasConnectorDeliveryReadiness(),
             QStringLiteral("usb"), AppColors::readyGreen, QStringLiteral("/connector")),
      domain(QStringLiteral("模型中台"),
             model ? QStringLiteral("工作区模型中台可继续使用，支持内容生成、线索跟进和交付报告。")
                   : QStringLiteral("补齐 provider、Base URL、默认模型和 API Key 后再进入正式交付。"),
             model, QStringLiteral("hub"), AppColors::warningAmber, QStringLiteral("/billing")),
  };
}

// Usage and limits are read under the same keys, so both objects must use these names. With a
// limit of 100, 99 used is met and 100 used is not. With no limit stored, 5 used shows as "5 / 0"
// and is met.
std::vector<DeliveryReviewCheckpoint> quotaCheckpoints(const Json& usage, const Json& limits) {
  std::vector<DeliveryReviewCheckpoint> out;
  const std::pair<const char*, const char*> quotas[] = {
      {"content_plan", "内容计划 "}, {"ai_execution", "AI 调用 "}, {"lead", "线索 "}};
  for (const auto& [key, prefix] : quotas) {
    const int64_t used = wholeAt(usage, key);
    const int64_t limit = wholeAt(limits, key);
    // The prefix is a narrow string literal, so its Chinese text has to be decoded as UTF-8 before
    // it joins the QString parts.
    out.push_back({QString::fromUtf8(prefix) + numberText(used) + QStringLiteral(" / ") + numberText(limit),
                   limit == 0 || used < limit});
  }
  return out;
}

// Builds three cards in a fixed order. The Connector card's checkpoints are five separate tests,
// so it can be partly met, while the three checkpoints of the lead card share one flag and flip
// together.
std::vector<DeliveryReviewChecklistItem> deliveryChecklistItems(const DashboardData& d) {
  const bool leads = d.hasLeadDeliveryReadiness();
  return {
      {QStringLiteral("本地 Connector"),
       QStringLiteral("检查交付目录、索引证据、回查记录和最近文件质量，确保本地交付链路清晰、稳定、可复核。") +
           d.connectorQualityEvidenceLabel(),
       QStringLiteral("usb"),
       AppColors::accentViolet,
       d.deliveryReviewStatusLabel(),
       {{QStringLiteral("交付目录已解析"), d.hasConnectorExportDirectory()},
        {QStringLiteral("索引证据可回查"), d.hasConnectorIndexFile()},
        {QStringLiteral("回查记录可继续复核"), d.hasConnectorExport()},
        {d.connectorRequiredFieldsCheckLabel(), d.hasConnectorRequiredFields()},
        {d.connectorMinimumBodyCheckLabel(), d.hasConnectorQualityReady()}}},
      {QStringLiteral("线索交付"),
       d.leadReadinessDescription(),
       QStringLiteral("people"),
       leads ? AppColors::readyGreen : AppColors::warningAmber,
       d.leadReadinessLabel(),
       {{QStringLiteral("来源内容可继续关联"), leads},
        {QStringLiteral("跟进上下文可继续完善"), leads},
        {QStringLiteral("下次跟进可继续安排"), leads}}},
      {QStringLiteral("使用额度"),
       QStringLiteral("确认内容计划、AI 调用和线索额度仍有余量，避免正式交付过程中因为额度耗尽而中断。"),
       QStringLiteral("account_balance"),
       AppColors::primaryBlue,
       d.hasModelBinding() ? QStringLiteral("建议回查") : QStringLiteral("必须补齐"),
       quotaCheckpoints(accountObject(d, "usage"), accountObject(d, "limits"))},
  };
}

// The connector gap is fetched once, so the second card's status, action label and route describe
// the same answer. Its status tests isReady first, then whether an export directory exists, and
// otherwise asks for the delivery review.
std::vector<DeliveryCapabilityItem> deliveryCapabilityItems(const DashboardData& d) {
  const bool model = d.hasModelBinding();
  const DashboardConnectorGap gap = d.connectorGap();
  const bool content = d.count("content_assets") >= 1;
  // The last card combines this flag with content. Its description and status look at leads first,
  // but its route looks at content alone: without a content asset it leads to the asset page,
  // whatever the lead state.
  const bool leads = d.hasLeadDeliveryReadiness();
  return {
      {QStringLiteral("模型中台"),
       model ? QStringLiteral("当前工作区已经具备独立模型入口，可把内容生成、线索跟进和后续路由能力沉淀为稳定可用的工作区能力。")
             : QStringLiteral("先补齐模型中台，才能让这套客户交付工作区继续进入正式内容生成、复核与交接流程。"),
       model ? QStringLiteral("核心能力可继续使用") : QStringLiteral("待补模型中台"), AppColors::primaryBlue,
       QStringLiteral("hub"), model ? QStringLiteral("查看模型中台") : QStringLiteral("去配置模型中台"),
       QStringLiteral("/billing")},
      {QStringLiteral("内容到交付"), gap.deliveryValueDescription(content),
       gap.isReady()                ? QStringLiteral("内容到证据可继续推进")
       : gap.hasExportDirectory ? QStringLiteral("待补交付证据")
                                    : QStringLiteral("待完成交付复核"),
       AppColors::accentViolet, QStringLiteral("usb"),
       gap.isReady() ? QStringLiteral("查看 Connector 复核记录") : gap.actionLabel(), gap.route()},
      {QStringLiteral("内容到线索跟进"),
       leads     ? QStringLiteral("品牌、内容和线索已经连起来，系统不只产内容，还能沉淀跟进机会、跟进记录和可运营的客户资产。")
       : content ? d.leadReadinessDescription()
                 : QStringLiteral("把线索跟进补起来后，系统才不只是在做内容工具，而是在提供可运营的线索链路和客户资产。"),
       leads ? QStringLiteral("线索链路可继续推进") : QStringLiteral("待补线索闭环"),
       leads ? AppColors::readyGreen : AppColors::warningAmber, QStringLiteral("trending_up"),
       content && leads ? QStringLiteral("查看线索资产")
       : content        ? QStringLiteral("补齐线索交付")
                        : QStringLiteral("先去生成内容"),
       content ? QStringLiteral("/leads") : QStringLiteral("/content-assets")},
  };
}

// Returns the steps in working order, with blocked taken from the step each one depends on: brand,
// plan, asset, leads and SOP form a chain, the model step hangs on the plan, the connector step on
// the asset and the report on the connector. When none of the conditions hold, the brand step is
// the one that is not blocked.
std::vector<DeliveryStepData> deliverySteps(const DashboardData& d) {
  const bool brand = d.count("brands") >= 1;
  const bool plan = d.count("content_plans") >= 1;
  const bool asset = d.count("content_assets") >= 1;
  const bool leads = d.hasLeadDeliveryReadiness();
  const bool sop = d.hasPlaybookReadiness();
  const bool model = d.hasModelBinding();
  const DashboardConnectorGap gap = d.connectorGap();
  const bool gapReady = gap.isReady();
  const QString keepOn = QStringLiteral("可继续完善");
  std::vector<DeliveryStepData> s;
  s.push_back({QStringLiteral("创建品牌"), QStringLiteral("先定义账号定位、受众和平台，作为后续内容与线索的业务入口。"),
               QStringLiteral("storefront"), AppColors::primaryBlue, brand, false,
               brand ? keepOn : QStringLiteral("建议去创建品牌")});
  // Done and blocked come from separate counts. A plan without a brand is both, and the status
  // label tests plan first, so it reads as done instead of waiting for a brand.
  s.push_back({QStringLiteral("安排内容计划"),
               brand ? QStringLiteral("围绕品牌创建选题与排期，进入今天的内容生产流程。") : QStringLiteral("先创建品牌，再建立内容计划。"),
               QStringLiteral("edit_calendar"), AppColors::accentViolet, plan, !brand,
               plan ? keepOn : !brand ? QStringLiteral("等待品牌完成") : QStringLiteral("建议去做内容计划")});
  s.push_back({QStringLiteral("生成内容资产"),
               plan ? QStringLiteral("用 AI 生成草稿、封面文案和标签，并准备导出。") : QStringLiteral("先准备内容计划，再进入内容资产生成。"),
               QStringLiteral("auto_fix_high"), AppColors::warningAmber, asset, !plan,
               asset ? keepOn : !plan ? QStringLiteral("等待内容计划完成") : QStringLiteral("建议去生成内容")});
  s.push_back({QStringLiteral("沉淀线索跟进"),
               !asset  ? QStringLiteral("先准备内容资产，再进入线索沉淀与跟进。")
               : leads ? QStringLiteral("线索来源、上下文、备注和下次跟进已齐备，可以继续进入运营 SOP 沉淀。")
                       : d.leadReadinessDescription(),
               QStringLiteral("forum"), AppColors::readyGreen, leads, !asset,
               leads ? QStringLiteral("线索可继续推进") : !asset ? QStringLiteral("等待内容资产完成") : QStringLiteral("建议先补线索")});
  // Splits the unfinished SOP step into two cases once leads are ready: nothing created yet, or
  // created but not yet proven by a run. With two SOPs and no readiness, the text says that two
  // exist and that run records are missing.
  const bool noSop = d.playbookCount() < 1;
  QString sopText;
  if (sop) {
    sopText = QStringLiteral("已有 ") + numberText(d.playbookCount()) + QStringLiteral(" 个 SOP 与 ") +
              numberText(d.playbookRunCount()) + QStringLiteral(" 次执行记录，运营流程可继续复用。");
  } else if (leads && noSop) {
    sopText = d.playbookDeliveryStatusDescription();
  } else if (leads) {
    sopText = QStringLiteral("已有 ") + numberText(d.playbookCount()) +
              QStringLiteral(" 个 SOP，但还缺执行记录。建议选择一个 SOP 运行一次，验证流程能产出结果。");
  } else {
    sopText = QStringLiteral("先补齐当前线索缺口，再沉淀线索跟进、内容生产或客户复盘 SOP。");
  }
  // The label tests its conditions in the same order as the sopText branches above. Keep the two
  // in step, or the description and the label will speak of different cases.
  s.push_back({QStringLiteral("沉淀运营 SOP"), sopText, QStringLiteral("route"), AppColors::primaryBlue, sop, !leads,
               sop                ? QStringLiteral("可复用")
               : leads && noSop   ? QStringLiteral("建议去创建 SOP")
               : leads            ? QStringLiteral("待执行验证")
                                  : QStringLiteral("先补齐线索，再推进 SOP")});
  s.push_back({QStringLiteral("配置模型中台"),
               model ? QStringLiteral("工作区模型网关可继续调整，可以继续优化 provider、base URL 和默认模型。")
                     : QStringLiteral("先补齐工作区模型网关的 provider、Base URL、默认模型和 API Key，让内容生成与线索跟进真正可用。"),
               QStringLiteral("hub"), AppColors::primaryBlue, model, !plan,
               model ? QStringLiteral("可继续使用，可继续优化") : !plan ? QStringLiteral("建议在内容生成前完成") : QStringLiteral("必须补齐")});
  s.push_back({QStringLiteral("复核本地交付证据"),
               gapReady ? QStringLiteral("本地 Connector 已有可回查证据，继续检查导出目录、索引文件和最近文件。") : gap.description(),
               QStringLiteral("folder_open"), AppColors::accentViolet, gapReady, !asset,
               gapReady ? QStringLiteral("证据可回查") : QStringLiteral("待本地复核")});
  // Done asks for more than the label does: connector evidence, a model, SOP readiness and at
  // least one lead. With the evidence ready but no model, the step is neither done nor blocked,
  // and its label already says the report can be exported.
  s.push_back({QStringLiteral("导出交付报告"),
               gapReady ? QStringLiteral("把业务闭环、SOP、模型中台和 Connector 证据汇总成客户可读的正式交付报告。")
                        : QStringLiteral("先完成 Connector 复核，再导出客户交付报告，形成可交接的正式材料。"),
               QStringLiteral("assignment_turned_in"), AppColors::readyGreen,
               gapReady && model && sop && d.count("leads") >= 1, !gapReady,
               gapReady ? QStringLiteral("可导出报告") : QStringLiteral("等待 Connector 复核")});
  return s;
}

// Two nodes show sums: one brand and three plans give "4" in the first, and leads and playbooks
// are added in the third. Routes point at the earliest missing piece, so the third node goes to
// the asset page when there are neither ready leads nor assets.
std::vector<DeliveryFlowNode> deliveryFlowNodes(const DashboardData& d) {
  const int64_t brands = d.count("brands");
  const DashboardConnectorGap gap = d.connectorGap();
  return {
      {QStringLiteral("业务基础"), numberText(brands + d.count("content_plans")), AppColors::primaryBlue,
       brands < 1 ? QStringLiteral("/brands") : QStringLiteral("/content-plans")},
      {QStringLiteral("内容资产"), numberText(d.count("content_assets")), AppColors::warningAmber,
       QStringLiteral("/content-assets")},
      {QStringLiteral("线索跟进与 SOP"), numberText(d.count("leads") + d.count("playbooks")), AppColors::readyGreen,
       d.hasLeadDeliveryReadiness()    ? QStringLiteral("/playbooks")
       : d.count("content_assets") < 1 ? QStringLiteral("/content-assets")
                                       : QStringLiteral("/leads")},
      {QStringLiteral("交付证据与报告"), gap.isReady() ? QStringLiteral("可继续推进") : QStringLiteral("待补齐"),
       AppColors::accentViolet, gap.route()},
  };
}

}  // namespace orbilune::app::screens

namespace orbilune::app::screens {

double fadeInOpacity(double t, double delay) {
  if (t < delay) return 0.0;
  // Returning here keeps the divisor below above zero, since a delay of 1 or more never reaches
  // the division.
  if (t >= 1.0 || delay >= 1.0) return 1.0;
  // Built on the first call and reused, because this can run for many animation frames. A Bezier
  // easing curve starts at (0, 0) by itself and must end at (1, 1).
  static const QEasingCurve easeOut = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return c;
  }();
  // Rescales the time left after the delay to 0 to 1. With t 0.6 and delay 0.2 this is 0.4 / 0.8 =
  // 0.5, which the ease-out curve lifts to roughly 0.68.
  return easeOut.valueForProgress((t - delay) / (1.0 - delay));
}

}  // namespace orbilune::app::screens
