/*
 * Loads the dashboard from three service calls and two folder reads, and writes the delivery setup
 * either as a first bootstrap or as an update of existing records. A load publishes its joined
 * result as one state. A setup is a session: beginSetup() locks it and picks the mode,
 * finishSetup() takes that mode with the draft, and success, failure and cancelling all release
 * the lock through endSetup(). Success reloads before it reports and navigates. The folder reads
 * run on the thread pool and return through the application's event loop.
 */
#include "app/screens/dashboard_controller.h"

#include <QCoreApplication>
#include <QThreadPool>

#include "app/core/guard.h"
#include "app/core/when_all.h"
#include "app/files/export_folder.h"
#include "app/platform/clock.h"
#include "app/screens/content_review_logic.h"
#include "app/screens/shell_workspace_status.h"
#include "app/services/local_config_service.h"

namespace orbilune::app::screens {

namespace {

using core::Json;

// Turns a service error into display text, so that service calls and local reads share one error
// type and can be joined in load(). The callback holds a copy of the completer, which keeps the
// result alive after this function has returned.
template <class T>
core::Pending<T, QString> asText(services::SaaSCall<T> call) {
  core::Completer<T, QString> done;
  call.then([done](const typename services::SaaSCall<T>::Outcome& o) mutable {
    if (o) return done.complete(*o);
    done.complete(std::unexpected(httpFailureMessage(o.error())));
  });
  return done.pending();
}

// Runs the work on a pool thread and completes on the application object's thread through a queued
// call, so receivers never run on the worker. The error side stays unused: the work has to express
// its own failures in T, must not let an exception escape, and must not touch widgets.
template <class T>
core::Pending<T, QString> onPool(std::function<T()> work) {
  core::Completer<T, QString> done;
  QThreadPool::globalInstance()->start([done, work = std::move(work)]() mutable {
    T value = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, value = std::move(value)]() mutable { done.complete(value); },
        Qt::QueuedConnection);
  });
  return done.pending();
}

// Empty when /config/llm fails; else read from the shared export folder.
core::Pending<DashboardReportSummary, QString> loadReportSummary(services::LocalConfigService& config) {
  core::Completer<DashboardReportSummary, QString> done;
  config.llmConfig().then([done](const services::ConfigCall<Json>::Outcome& r) mutable {
    if (!r) return done.complete(DashboardReportSummary{});
    // A reply that is not an object is swapped for an empty Json, so llmSandboxDir() never gets an
    // array or a bare value. The path is worked out here, and only the finished string goes to the
    // pool.
    const QString dir = shellConnectorExportDirectoryUnder(
        files::resolveExportFolder(services::LocalConfigService::llmSandboxDir(r->is_object() ? *r : Json())));
    onPool<DashboardReportSummary>([dir] { return readDashboardReportSummary(dir); }).then([done](const auto& o) mutable {
      done.complete(o);
    });
  });
  return done.pending();
}

// Has the same shape as loadReportSummary(), but the folder comes ready from exportFolder()
// instead of being resolved from the model config here.
core::Pending<DashboardConnectorEvidenceSummary, QString> loadEvidenceSummary(services::LocalConfigService& config) {
  core::Completer<DashboardConnectorEvidenceSummary, QString> done;
  config.exportFolder().then([done](const auto& folder) mutable {
    const QString dir = shellConnectorExportDirectoryUnder(*folder);
    onPool<DashboardConnectorEvidenceSummary>([dir] { return readDashboardEvidenceSummary(dir); })
        .then([done](const auto& o) mutable { done.complete(o); });
  });
  return done.pending();
}

// Guarantees an object, so that null, an array or a bare value reads as one without keys.
Json objectOr(const Json& j) { return j.is_object() ? j : Json::object(); }

}  // namespace

// Positional, so the order must follow the struct's fields.
DeliverySetupDraft DeliverySetupDraft::trimmed() const {
  return {brandName.trimmed(),    platform.trimmed(),     positioning.trimmed(),
          audience.trimmed(),     serviceOffer.trimmed(), contentGoal.trimmed(),
          leadNickname.trimmed(), leadChannel.trimmed(),  leadContext.trimmed()};
}

// Collects all failing fields rather than stopping at the first: errors gets one message per key,
// while the banner names at most four. With all nine fields blank, errors holds nine entries and
// the banner lists 品牌名称、平台、品牌定位、目标客户.
SetupValidation validateSetupDraft(const DeliverySetupDraft& draft) {
  const DeliverySetupDraft d = draft.trimmed();
  struct Rule {
    const char* key;
    const QString* value;
    const char* empty;
    int minimum;
    const char* shortText;
    const char* banner;
  };
  // A minimum of 0 accepts any text that is not blank, so those rows need no short text. The row
  // order decides which names reach the banner.
  const Rule rules[] = {
      {"brandName", &d.brandName, "请填写品牌名称", 2, "品牌名称至少 2 个字符", "品牌名称"},
      {"platform", &d.platform, "请填写平台", 0, "", "平台"},
      {"positioning", &d.positioning, "请填写品牌定位", 4, "品牌定位至少 4 个字符", "品牌定位"},
      {"audience", &d.audience, "请填写目标客户", 4, "目标客户至少 4 个字符", "目标客户"},
      {"serviceOffer", &d.serviceOffer, "请填写服务/报价", 2, "服务/报价至少 2 个字符", "服务/报价"},
      {"contentGoal", &d.contentGoal, "请填写本周内容目标", 4, "本周内容目标至少 4 个字符", "本周内容目标"},
      {"leadNickname", &d.leadNickname, "请填写真实线索昵称", 2, "真实线索昵称至少 2 个字符", "真实线索昵称"},
      {"leadChannel", &d.leadChannel, "请填写线索渠道", 0, "", "线索渠道"},
      {"leadContext", &d.leadContext, "请填写线索背景/上下文", 6, "线索背景/上下文至少 6 个字符", "线索背景/上下文"},
  };
  SetupValidation v;
  QStringList failing;
  for (const Rule& r : rules) {
    QString message;
    // Blank is tested first, so an empty field gets the message to fill it in and not the one
    // about length. size() counts UTF-16 units: 美食 counts 2 and just meets the minimum of a brand
    // name.
    if (r.value->isEmpty()) {
      message = QString::fromUtf8(r.empty);
    } else if (r.value->size() < r.minimum) {
      message = QString::fromUtf8(r.shortText);
    }
    if (message.isEmpty()) continue;
    v.errors[QString::fromLatin1(r.key)] = message;
    if (failing.size() < 4) failing << QString::fromUtf8(r.banner);
  }
  if (!v.errors.empty()) v.banner = QStringLiteral("请先补齐并修正这些必填字段：") + failing.join(QStringLiteral("、"));
  return v;
}

// This and the following builders paste the fields in as they are, so they need a trimmed draft;
// finishSetup() provides one. Brand A with goal B gives A｜B.
QString deliverySetupAssetTitle(const DeliverySetupDraft& d) { return d.brandName + QStringLiteral("｜") + d.contentGoal; }

QString deliverySetupAssetOutline(const DeliverySetupDraft& d) {
  return QStringList{QStringLiteral("1. 目标客户当前最常见的问题。"),
                     QStringLiteral("2. ") + d.brandName + QStringLiteral(" 的解决思路与服务价值。"),
                     QStringLiteral("3. 真实合作方式、报价范围与交付结果。"),
                     QStringLiteral("4. 引导私信或咨询进入下一步沟通。")}
      .join(QLatin1Char('\n'));
}

// The empty entries become blank lines when joined and separate the paragraphs.
QString deliverySetupAssetBody(const DeliverySetupDraft& d) {
  return QStringList{QStringLiteral("今天开始把内容链路切回真实业务。"),
                     QString(),
                     d.brandName + QStringLiteral(" 当前主要面向 ") + d.audience + QStringLiteral("，核心定位是：") +
                         d.positioning + QStringLiteral("。"),
                     QString(),
                     QStringLiteral("这轮内容的目标不是只做曝光，而是围绕“") + d.contentGoal +
                         QStringLiteral("”吸引真正会进入沟通和成交的人。"),
                     QString(),
                     QStringLiteral("如果你正在寻找 ") + d.serviceOffer +
                         QStringLiteral("，这套服务会更关注真实业务问题、交付路径和可复盘结果，而不是只给表面的流量数据。"),
                     QString(),
                     QStringLiteral("下一步可以直接私信，描述你的当前情况、预期目标和时间窗口，我们会基于真实需求给出建议。")}
      .join(QLatin1Char('\n'));
}

// Serves as the whole notes value of a lead update; nothing of the notes stored before is carried
// over.
QString deliverySetupLeadNotes(const DeliverySetupDraft& d) {
  return QStringList{QStringLiteral("已更新当前交付档案。"), QStringLiteral("品牌定位：") + d.positioning,
                     QStringLiteral("本周内容目标：") + d.contentGoal, QStringLiteral("服务/报价：") + d.serviceOffer,
                     QStringLiteral("线索背景：") + d.leadContext,
                     QStringLiteral("下一步：确认真实需求、预算、合作周期与交付范围。")}
      .join(QLatin1Char('\n'));
}

// Spreads the form over brand, plan, playbook and lead: the platform serves brand and plan, the
// goal serves the plan and the second playbook step. The suffix of the plan title is repeated in
// updateCurrentDeliveryArchive(); the two must stay alike for setup and update to name a plan the
// same way.
services::DeliveryBootstrapInput deliveryBootstrapInput(const DeliverySetupDraft& d) {
  return {.brandName = d.brandName,
          .platform = d.platform,
          .brandPositioning = d.positioning,
          .brandAudience = d.audience,
          .planTitle = d.brandName + QStringLiteral(" 本周内容计划"),
          .planPlatform = d.platform,
          .planGoal = d.contentGoal,
          .playbookName = d.brandName + QStringLiteral(" 交付 SOP"),
          .playbookScenario = QStringLiteral("围绕 ") + d.brandName + QStringLiteral(" 的真实业务目标，完成内容获客、线索跟进与交付复盘。"),
          .playbookSteps = QStringList{QStringLiteral("1. 明确真实业务目标与目标客户。"),
                                       QStringLiteral("2. 生成一篇围绕") + d.contentGoal + QStringLiteral("的内容资产。"),
                                       QStringLiteral("3. 记录真实线索背景、服务报价和下次跟进。"),
                                       QStringLiteral("4. 执行一次交付 SOP 并沉淀复盘结论。"),
                                       QStringLiteral("5. 导出本地交付证据与交付报告。")}
                               .join(QLatin1Char('\n')),
          .leadNickname = d.leadNickname,
          .leadChannel = d.leadChannel,
          .serviceOffer = d.serviceOffer,
          .leadContext = d.leadContext};
}

// The sign-in state comes in as a function, so each load() asks for the current workspace instead
// of using the one from construction time.
DashboardController::DashboardController(services::SaaSService& saas, services::LocalConfigService& config,
                                         std::function<services::AuthState()> auth, const platform::Clock& clock,
                                         QObject* parent)
    : core::StateNotifier<DashboardState>(DashboardState{}, parent),
      saas_(saas),
      config_(config),
      auth_(std::move(auth)),
      clock_(clock) {}

// Completes with a success value even without a workspace or after a failed call; the outcome is
// found in the state's error. Callers such as succeed() can therefore wait for the end of a load,
// but have to read the state to learn how it went. The data of an earlier load stays in the state
// until a new one succeeds.
core::Pending<std::monostate, std::monostate> DashboardController::load() {
  core::Completer<std::monostate, std::monostate> done;
  DashboardState s = state();
  s.isLoading = true;
  s.error.reset();
  setState(std::move(s));
  const services::AuthState auth = auth_();
  if (!auth.hasWorkspace()) {
    DashboardState f = state();
    f.isLoading = false;
    f.settled = true;
    f.error = QStringLiteral("Exception: 当前还没有可用的 workspace");
    setState(std::move(f));
    done.complete(std::monostate{});
    return done.pending();
  }
  // Read before the requests go out, so the plan stored with the answers belongs to the workspace
  // they were started for.
  const QString plan = auth.workspace->plan;
  // The join gives either all five values or an error, so one failed service call discards the
  // other answers too. A failed /config/llm does not count as such, as the report summary is then
  // just empty.
  core::whenAll(asText(saas_.getDashboard()), asText(saas_.getBillingSummary()),
                asText(saas_.getWorkspaceModelBinding()), loadReportSummary(config_), loadEvidenceSummary(config_))
      .then(core::Guard(this), [this, done, plan](const auto& r) mutable {
        DashboardState s = state();
        s.isLoading = false;
        s.settled = true;
        if (!r) {
          s.error = r.error();
        } else {
          const auto& [dashboard, billing, binding, report, evidence] = *r;
          s.data.dashboard = objectOr(dashboard);
          Json account = Json::object();
          account["subscription"] = billing.subscription;
          account["usage"] = billing.usage;
          account["limits"] = billing.limits;
          // Held in a named value because items() refers to the object without keeping it; it has
          // to live as long as the loop.
          const Json bound = objectOr(binding);
          // Copied last, so a binding key named subscription, usage or limits replaces the billing
          // value.
          for (const auto& [key, value] : bound.items()) account[key] = value;
          s.data.accountSummary = std::move(account);
          s.data.reportSummary = report;
          s.data.evidenceSummary = evidence;
          s.data.workspacePlan = plan;
        }
        setState(std::move(s));
        done.complete(std::monostate{});
      });
  return done.pending();
}

// Claims the setup, or returns nothing while one is open or being saved. A returned mode obliges
// the caller to call finishSetup(), also on cancel, or later attempts stay refused. The mode
// follows from the data loaded last, without asking the server again.
std::optional<DeliverySetupMode> DashboardController::beginSetup() {
  if (state().isSetupInProgress || state().isSavingArchive) return std::nullopt;
  DashboardState s = state();
  s.isSetupInProgress = true;
  setState(std::move(s));
  return state().data.hasCoreDeliveryEntities() ? DeliverySetupMode::update : DeliverySetupMode::initialize;
}

// Expects the mode beginSetup() returned; no draft means cancelled and only releases the lock. The
// draft is trimmed here but not checked, so validateSetupDraft() has to run before.
void DashboardController::finishSetup(DeliverySetupMode mode, const std::optional<DeliverySetupDraft>& draft) {
  if (!draft) return endSetup();
  if (mode == DeliverySetupMode::initialize) return submitDeliverySetup(draft->trimmed());
  updateCurrentDeliveryArchive(draft->trimmed());
}

void DashboardController::setSaving(bool saving) {
  DashboardState s = state();
  s.isSavingArchive = saving;
  setState(std::move(s));
}

void DashboardController::endSetup() {
  DashboardState s = state();
  s.isSavingArchive = false;
  s.isSetupInProgress = false;
  setState(std::move(s));
}

// The flags stay set until the reload has ended, so no second setup can start in between. A failed
// reload still leads to the message and the report page, because the write itself went through.
void DashboardController::succeed(const QString& text) {
  load().then(core::Guard(this), [this, text](const auto&) {
    emit snack(text, false);
    endSetup();
    emit navigate(QStringLiteral("/delivery-report"));
  });
}

// A server's refusal is shown in its own words; other failures get the fallback in front, so
// 更新当前交付档案失败 with the text "timeout" reads 更新当前交付档案失败：timeout. If the server's text is empty, the
// fallback stands alone.
void DashboardController::fail(const QString& fallback, const services::SaaSError& error) {
  const QString text = error.kind == services::SaaSError::Kind::Request ? httpFailureMessage(error)
                                                                        : fallback + QStringLiteral("：") + error.text();
  emit snack(text.isEmpty() ? fallback : text, true);
  endSetup();
}

// One request covers brand, plan, playbook and lead. Raising the flag before sending makes a
// second submit return at the check above it.
void DashboardController::submitDeliverySetup(const DeliverySetupDraft& d) {
  if (state().isSavingArchive) return;
  setSaving(true);
  saas_.bootstrapDelivery(deliveryBootstrapInput(d)).then(core::Guard(this), [this](const auto& r) {
    if (!r) return fail(QStringLiteral("初始化交付工作区失败"), r.error());
    succeed(QStringLiteral("客户交付工作区已初始化成功。下一步请依次生成内容 → 创建线索 → 运行 SOP → 导出证据。"));
  });
}

// Updates brand, plan, asset and lead in that order, each request sent only after the previous
// answer. The first error ends the chain, and updates already made stay in place. The first entry
// of each list counts as the current record. Brand and plan must exist, while a missing asset or
// lead is skipped.
void DashboardController::updateCurrentDeliveryArchive(const DeliverySetupDraft& d) {
  if (state().isSavingArchive) return;
  setSaving(true);
  const QString failText = QStringLiteral("更新当前交付档案失败");
  const QString noArchive = QStringLiteral("当前工作区还没有完整交付档案，请先执行初始化。");
  const core::Guard guard(this);
  // Capturing by value copies the draft although d is a reference, so the later steps do not
  // depend on the caller's temporary. The nested callbacks copy it onward in the same way.
  saas_.listBrands().then(guard, [=, this](const auto& brands) {
    if (!brands) return fail(failText, brands.error());
    if (brands->empty()) {
      emit snack(noArchive, true);
      return endSetup();
    }
    const models::BrandItem brand = brands->front();
    saas_.listContentPlans(brand.id).then(guard, [=, this](const auto& plans) {
      if (!plans) return fail(failText, plans.error());
      if (plans->empty()) {
        emit snack(noArchive, true);
        return endSetup();
      }
      const models::ContentPlanItem plan = plans->front();
      saas_.updateBrand(brand.id, d.brandName, d.platform, d.positioning, d.audience).then(guard, [=, this](const auto& b) {
        if (!b) return fail(failText, b.error());
        // Content type, status, assignee and schedule are passed back as just read, since the
        // setup form has no fields for them.
        saas_.updateContentPlan(plan.id, d.brandName + QStringLiteral(" 本周内容计划"), d.platform, plan.contentType,
                                d.contentGoal, plan.status, plan.assigneeRoleId, plan.scheduledAt)
            .then(guard, [=, this](const auto& p) {
              if (!p) return fail(failText, p.error());
              saas_.listContentAssets(plan.id).then(guard, [=, this](const auto& assets) {
                if (!assets) return fail(failText, assets.error());
                // A lambda because two paths lead here: directly when there is no asset, or after
                // the asset's update. It captures by value so that the later callback can hold its
                // own copy.
                auto leadsStep = [=, this] {
                  saas_.listLeads(brand.id).then(guard, [=, this](const auto& leads) {
                    if (!leads) return fail(failText, leads.error());
                    // Having no lead is a success too: this path updates records and creates none.
                    if (leads->empty()) return succeed(QStringLiteral("已更新当前交付档案：") + d.brandName);
                    const models::LeadItem& lead = leads->front();
                    services::LeadInput in;
                    in.nickname = d.leadNickname;
                    in.intentLevel = lead.intentLevel;
                    // Only "new" moves on, to "contacted"; "published", for example, stays. The
                    // stage below is tested on its own, so one of the two can change without the
                    // other.
                    in.status = lead.status == QLatin1String("new") ? QStringLiteral("contacted") : lead.status;
                    in.dealStage = lead.dealStage == QLatin1String("new") ? QStringLiteral("contacted") : lead.dealStage;
                    in.dealValue = lead.dealValue;
                    in.offer = d.serviceOffer;
                    in.lostReason = lead.lostReason;
                    in.contact = d.leadContext;
                    in.notes = deliverySetupLeadNotes(d);
                    // A follow-up time already set is kept, even if it has passed. Otherwise it
                    // becomes 24 hours, or 86400 seconds, from the controller's clock.
                    in.nextFollowUpAt = lead.nextFollowUpAt ? lead.nextFollowUpAt
                                                            : std::optional<QDateTime>(clock_.now().addSecs(24 * 3600));
                    saas_.updateLead(lead.id, in).then(guard, [=, this](const auto& l) {
                      if (!l) return fail(failText, l.error());
                      succeed(QStringLiteral("已更新当前交付档案：") + d.brandName);
                    });
                  });
                };
                if (assets->empty()) return leadsStep();
                // Only the five fields below are set; the others keep the defaults of the update.
                services::ContentAssetUpdate u;
                u.title = deliverySetupAssetTitle(d);
                u.outline = deliverySetupAssetOutline(d);
                u.body = deliverySetupAssetBody(d);
                u.coverText = d.brandName + QStringLiteral("｜") + d.positioning;
                // Platform douyin and brand A give "#douyin #A #客户交付"; a blank inside the brand
                // name is kept.
                u.tags = QStringLiteral("#") + d.platform + QStringLiteral(" #") + d.brandName + QStringLiteral(" #客户交付");
                saas_.updateContentAsset(assets->front().id, u).then(guard, [=, this](const auto& a) {
                  if (!a) return fail(failText, a.error());
                  leadsStep();
                });
              });
            });
      });
    });
  });
}

}  // namespace orbilune::app::screens
