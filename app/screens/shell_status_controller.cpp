/*
 * Works out where the workspace stands, from five server requests and one local read, and turns
 * that together with the sign-in state into the notices of the top bar. ShellStatusController runs
 * computeShellStatus and publishes loading, data or an error; ShellTopBarController listens to it
 * and to the sign-in state and rebuilds its own state when either changes. The parts of a
 * computation meet in a shared Gather, which finishes on the last arrival. buildNotifications
 * depends on its two arguments alone: it picks one next step from an ordered chain, then adds
 * follow-ups and information.
 */
#include "app/screens/shell_status_controller.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "app/core/app_theme.h"
#include "app/core/guard.h"
#include "app/models/content_asset_item.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/auth_notifier.h"
#include "app/services/export_index_reader.h"
#include "app/services/local_config_service.h"
#include "app/services/saas_service.h"

namespace orbilune::app::screens {

using core::Json;

namespace {

// For literals with Chinese text, whose bytes must be read as UTF-8; routes and icon names are
// plain ASCII and go through fromLatin1.
QString plain(const char* text) { return QString::fromUtf8(text); }

// The six parts of one computation; the last to arrive assembles.
struct Gather {
  // The values stay empty until their part arrives, and are read only once all six are in without
  // an error.
  std::optional<Json> binding, dashboard;
  std::optional<qint64> playbooks, runs;
  std::optional<std::vector<models::ContentAssetItem>> assets;
  std::optional<ShellConnectorEvidenceSummary> summary;
  // One slot for each server call, in the order the calls are started: 0 binding, 1 dashboard, 2
  // playbooks, 3 runs, 4 assets. The export counts have none.
  std::array<std::optional<QString>, 5> errors;
  // Must equal the number of parts. With a seventh part and still 6 here, the result would be
  // assembled while one value is empty.
  int left = 6;
  core::Completer<ShellWorkspaceStatus, QString> done;

  // Each part calls this exactly once, whether it succeeded or failed; five calls take left from 6
  // to 1 and the sixth assembles.
  void arrived() {
    if (--left > 0) return;
    // The lowest slot wins, not the first failure in time: if the dashboard fails first and the
    // binding later, the binding's error is reported. A failure therefore doesn't end the
    // computation early.
    for (const auto& e : errors) {
      if (e) return done.complete(std::unexpected(*e));
    }
    done.complete(readShellWorkspaceStatus(*binding, *dashboard, *playbooks, *runs, *assets, *summary));
  }
};

// auth is looked at before the first request and captured by no callback, so the reference need
// not outlive this call.
core::Pending<ShellWorkspaceStatus, QString> computeShellStatus(const services::AuthState& auth,
                                                                 services::SaaSService& saas,
                                                                 services::LocalConfigService& config) {
  if (!auth.hasWorkspace()) return core::Pending<ShellWorkspaceStatus, QString>::done(ShellWorkspaceStatus{});
  // Shared by the callbacks, which keep it alive until the last of them is done, even if the
  // caller has dropped the result.
  auto g = std::make_shared<Gather>();
  // A failed part still counts as arrived, otherwise left would not reach 0 and the status would
  // stay at loading.
  auto fail = [g](int i, const services::SaaSError& e) {
    g->errors[static_cast<size_t>(i)] = e.text();
    g->arrived();
  };
  // The requests are started one after another without waiting for replies. As left starts at the
  // full 6, a reply that came at once could not finish the computation before the others were
  // started.
  saas.getWorkspaceModelBinding().then([g, fail](const auto& r) {
    if (!r) return fail(0, r.error());
    g->binding = *r;
    g->arrived();
  });
  saas.getDashboard().then([g, fail](const auto& r) {
    if (!r) return fail(1, r.error());
    g->dashboard = *r;
    g->arrived();
  });
  // Just the number of entries matters for playbooks and runs, so the lists themselves are
  // dropped.
  saas.listPlaybooks().then([g, fail](const auto& r) {
    if (!r) return fail(2, r.error());
    g->playbooks = static_cast<qint64>(r->size());
    g->arrived();
  });
  saas.listPlaybookRuns().then([g, fail](const auto& r) {
    if (!r) return fail(3, r.error());
    g->runs = static_cast<qint64>(r->size());
    g->arrived();
  });
  // Here the whole list is kept, because readShellWorkspaceStatus checks the fields of each asset.
  saas.listContentAssets().then([g, fail](const auto& r) {
    if (!r) return fail(4, r.error());
    g->assets = *r;
    g->arrived();
  });
  // The index files are read off the GUI thread: a FIFO or a huge file at
  // their path must not stall the window.
  config.exportFolder().then([g](const auto& folder) {
    services::loadExportIndexCounts(shellConnectorExportDirectoryUnder(*folder)).then([g](const auto& counts) {
      g->summary = shellEvidenceSummaryOf(*counts);
      g->arrived();
    });
  });
  return g->done.pending();
}

}  // namespace

// The first matching rule wins, so the order is the priority: four kinds of evidence, then
// directory, index, recent export and quality. ShellConnectorGap::description tests the same
// conditions in the same order; keep both alike, or a notice gets a title that doesn't fit its
// body.
ConnectorGapStep connectorGapStep(const ShellConnectorGap& g) {
  if (!g.hasContentEvidence) return {plain("下一步补内容证据"), "/content-assets", plain("去导出内容证据")};
  if (!g.hasReviewEvidence) return {plain("下一步补审核证据"), "/leads", plain("去导出审核证据")};
  if (!g.hasSopEvidence) return {plain("下一步补 SOP 证据"), "/playbooks", plain("去导出 SOP 证据")};
  if (!g.hasReportEvidence) return {plain("下一步补交付报告"), "/delivery-report", plain("去导出交付报告")};
  if (g.indexReadable && g.hasRecentExport && !g.exportDirectoryReady) {
    return {plain("下一步核对交付目录"), "/settings", plain("去核对导出目录")};
  }
  // Holds whatever the directory's state is. With the four kinds of evidence there, a readable
  // index and no recent export, the step is a new content export.
  if (g.indexReadable && !g.hasRecentExport) return {plain("下一步补回查记录"), "/content-assets", plain("去执行内容导出")};
  if (g.hasRecentExport && !g.indexReadable) return {plain("下一步补索引证据"), "/connector", plain("去检查索引文件")};
  // By now index and recent export are either both there or both missing; this is the second case,
  // with the directory in place.
  if (g.exportDirectoryReady && !g.indexReadable && !g.hasRecentExport) {
    return {plain("下一步做首次导出"), "/content-assets", plain("去做首次导出")};
  }
  if (g.exportDirectoryReady && g.indexReadable && g.hasRecentExport && !g.qualityReady) {
    return {plain("下一步复核文件质量"), "/connector", plain("去复核文件质量")};
  }
  // Two cases are left: everything is ready, or directory, index and recent export are all
  // missing.
  return {plain("下一步做本地交付复核"), "/connector", plain("去做本地交付复核")};
}

std::vector<NotificationItem> buildNotifications(const services::AuthState& auth, const ShellWorkspaceStatus* status) {
  // Without a workspace this is the whole list, one notice of priority 0. It also guards the
  // access to auth.workspace below.
  if (!auth.hasWorkspace()) {
    return {{plain("还没有可用工作区"), plain("请先完成登录或创建工作区，否则品牌、内容和审核链路无法成立。"), "/welcome",
             "domain", core::AppColors::warningAmber, plain("去登录"), 0}};
  }
  // While the status loads or after it failed, everything counts as not there.
  const ShellWorkspaceStatus none;
  const ShellWorkspaceStatus& s = status ? *status : none;
  // A null status gives a gap with every flag false, so the step is then the one for content
  // evidence.
  const ShellConnectorGap gap = ShellConnectorGap::of(status);
  const ConnectorGapStep step = connectorGapStep(gap);
  const QString workspace = auth.workspace->name;
  // Compares the loaded list with itself, not with the dashboard's count: 3 complete of 3 loaded
  // is ready, 2 of 3 is not. An empty list isn't ready, although 0 equals 0.
  const bool assetsReady = s.loadedContentAssetCount >= 1 && s.loadedContentAssetCount == s.completeContentAssetCount;

  std::vector<NotificationItem> items;
  auto add = [&items](QString title, QString body, const char* route, const char* icon, const QColor& color,
                      QString action, int priority) {
    items.push_back({std::move(title), std::move(body), QString::fromLatin1(route), QString::fromLatin1(icon), color,
                     std::move(action), priority});
  };

  // The one next step.
  if (!s.modelReady) {
    add(plain("下一步先补模型中台"),
        plain("请到订阅与额度页补齐 provider、Base URL、默认模型和 API Key，避免内容生成和发布审核中断。"), "/billing",
        "hub", core::AppColors::primaryBlue, plain("去配置模型中台"), 0);
  } else if (s.brandCount == 0) {
    add(plain("下一步先创建品牌"),
        plain("先把账号定位、受众和平台沉淀下来，后面的内容计划、内容生成和发布审核才有业务锚点。"), "/brands",
        "storefront", core::AppColors::primaryBlue, plain("去创建品牌"), 0);
  } else if (s.contentPlanCount == 0) {
    add(plain("下一步去做内容计划"), plain("围绕现有品牌安排选题、平台和排期，把今天要推进的内容生产节奏先定下来。"),
        "/content-plans", "edit_calendar", core::AppColors::accentViolet, plain("去做内容计划"), 0);
  } else if (s.contentAssetCount == 0) {
    add(plain("下一步去生成内容"), plain("先生成至少一篇内容资产，后面才能进入本地导出、Connector 复核和发布审核。"),
        "/content-assets", "auto_fix_high", core::AppColors::warningAmber, plain("去生成内容"), 0);
  } else if (!assetsReady) {
    add(s.contentAssetReadinessLabel(), s.contentAssetReadinessDescription(), "/content-assets", "article", core::AppColors::warningAmber,
        plain("补齐内容资产"), 0);
  } else if (s.leadCount == 0) {
    add(plain("下一步去审核待发布内容"),
        plain("把待发布内容沉淀成审核记录，补齐从内容到发布复核的闭环，形成可回查的发布证据。"), "/leads",
        "rate_review", core::AppColors::readyGreen, plain("去审核内容"), 0);
  } else if (!s.leadDeliveryReady) {
    add(s.leadReadinessLabel(), s.leadReadinessDescription(), "/leads", "rate_review", core::AppColors::warningAmber, plain("补齐发布审核"), 0);
  } else if (!s.playbookReady()) {
    add(s.playbookReadinessLabel(), s.playbookReadinessDescription(), "/playbooks", "route", core::AppColors::primaryBlue,
        plain("去做运营 SOP"), 0);
  } else if (gap.isReady()) {
    add(plain("本地交付证据可回查"),
        plain("Connector 的导出目录、索引证据、回查记录和最近") + s.connectorLatestExportTypeLabel() +
            plain("文件质量都已就绪，") + s.connectorQualityEvidenceLabel() +
            plain("。下一步去整理交付报告，并按这套路径做交付回查。"),
        "/delivery-report", "verified", core::AppColors::accentViolet, plain("去整理交付报告"), 0);
  } else {
    // Pushed directly, as add() takes the route as a C string and the step holds a QString.
    items.push_back({step.title, gap.description(workspace), step.route, "usb", core::AppColors::readyGreen, step.action, 0});
  }

  // Follow-ups, each on its own condition.
  if (gap.isReady()) {
    add(plain("最近") + s.connectorLatestExportTypeLabel() + plain("导出可回查"),
        s.connectorQualityEvidenceLabel() +
            plain("。交付时可以从 Connector 页面打开最近文件、索引文件和导出目录，复核本地证据链。"),
        "/connector", "checklist", core::AppColors::accentViolet, plain("查看最近导出"), 1);
  }
  // The condition on modelReady here and below keeps these quiet while the status loads or after
  // it failed. The list then has three notices: the model step and the two information ones.
  if (s.modelReady && !s.playbookReady() && s.contentAssetCount > 0) {
    add(s.playbookReadinessLabel(), plain("把 SOP 跑出一次执行记录，才能把运营流程变成可复用交付动作。"),
        "/playbooks", "route", core::AppColors::primaryBlue, plain("去执行 SOP"), 1);
  }
  if (s.modelReady && !s.leadDeliveryReady && s.leadCount > 0) {
    add(plain("发布审核待补齐"), plain("部分待发布内容还需要补齐来源内容、发布上下文、审核备注或复核时间。"), "/leads",
        "rate_review", core::AppColors::warningAmber, plain("补齐发布审核"), 1);
  }
  // May share its title with the next step above when the chain ended there; the body differs,
  // since this one uses secondaryDescription.
  if (s.modelReady && !gap.isReady()) {
    items.push_back({step.title, gap.secondaryDescription(workspace), step.route, "usb", core::AppColors::readyGreen, step.action, 1});
  }
  if (s.modelReady && s.contentPlanCount > 0 && s.contentAssetCount == 0) {
    add(plain("内容计划还没有变成交付资产"),
        plain("已有内容计划，但还缺可导出、可复核的内容资产。先把计划生成成草稿，后面才能进入 Connector 本地交付。"),
        "/content-assets", "auto_fix_high", core::AppColors::warningAmber, plain("去生成内容资产"), 1);
  }
  if (s.modelReady && s.contentAssetCount > 0 && !assetsReady) {
    add(s.contentAssetReadinessLabel(), s.contentAssetReadinessDescription(), "/content-assets", "article", core::AppColors::warningAmber,
        plain("补齐内容资产"), 1);
  }
  if (s.modelReady && s.contentAssetCount > 0 && s.leadCount == 0) {
    add(plain("内容已生成，别停在发布前"),
        plain("既然已经有内容资产，就继续做待发布审核，不然这套系统只能停留在内容生产侧。"), "/leads", "rate_review",
        core::AppColors::readyGreen, plain("去审核内容"), 1);
  }

  // Information, always.
  add(plain("交付报告已可用"),
      plain("现在可以从交付页一次性查看业务闭环、本地交付证据和模型中台状态，用于客户交接与月度复盘。"),
      "/delivery-report", "assignment_turned_in", core::AppColors::readyGreen, plain("查看交付报表"), 2);
  add(plain("搜索已可用"),
      plain("现在可以从顶部直接搜索品牌、内容计划、内容资产、审核项和 Agent，也可以把它当成快速入口去判断下一步该推进哪里。"),
      "/dashboard", "search", core::AppColors::accentViolet, plain("回到总览"), 2);

  // Stable, so notices of equal priority stay in the order they were added; a plain sort could
  // swap them.
  std::stable_sort(items.begin(), items.end(),
                   [](const NotificationItem& a, const NotificationItem& b) { return a.priority < b.priority; });
  return items;
}

QString avatarLetter(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("V");
  // Splits by grapheme, so a letter with a combining accent or an emoji of several code units
  // isn't cut in half. "anna" gives "A".
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  const qsizetype end = graphemes.toNextBoundary();
  return name.left(end > 0 ? end : 1).toUpper();
}

ShellStatusController::ShellStatusController(services::AuthNotifier& auth, services::SaaSService& saas,
                                             services::LocalConfigService& config, QObject* parent)
    : StateNotifier(ShellStatusValue::loading(), parent), auth_(auth), saas_(saas), config_(config) {
  // A timer of 0 ms fires when control is back in the event loop. Each change of the sign-in state
  // restarts it, so three changes in a row still cause one refresh.
  again_.setSingleShot(true);
  again_.setInterval(0);
  connect(&again_, &QTimer::timeout, this, &ShellStatusController::refresh);
  connect(&auth_, &core::Notifier::changed, &again_, qOverload<>(&QTimer::start));
  refresh();
}

void ShellStatusController::refresh() {
  // A refresh that is still waiting would only repeat this one.
  again_.stop();
  const int call = ++calls_;
  setState(ShellStatusValue::loading());
  computeShellStatus(auth_.state(), saas_, config_).then(core::Guard(this), [this, call](const auto& outcome) {
    // With computations 1 and 2 under way, calls_ is 2, so the result of 1 is dropped whether it
    // comes before or after that of 2.
    if (call != calls_) return;
    setState(outcome ? ShellStatusValue::data(*outcome) : ShellStatusValue::error(outcome.error()));
  });
}

const core::Provider<ShellStatusController> shellWorkspaceStatusProvider(
    "shellWorkspaceStatusProvider", [](core::ProviderRef& ref) {
      // The sign-in state is taken with read, as the controller listens to its changes itself; the
      // two services are taken with watch.
      return std::make_unique<ShellStatusController>(ref.read(providers::authProvider),
                                                     ref.watch(providers::saasServiceProvider),
                                                     ref.watch(providers::localConfigServiceProvider));
    });

ShellTopBarController::ShellTopBarController(services::AuthNotifier& auth, ShellStatusController& status,
                                             services::SaaSService& saas, QObject* parent)
    : StateNotifier(ShellTopBarState{}, parent), auth_(auth), status_(status), saas_(saas) {
  connect(&auth_, &core::Notifier::changed, this, &ShellTopBarController::follow);
  connect(&status_, &core::Notifier::changed, this, &ShellTopBarController::follow);
  // Fills the state at once, so a view has its notices before the first signal. The three
  // references are kept, so those objects must outlive the controller.
  follow();
}

const services::AuthState& ShellTopBarController::auth() const { return auth_.state(); }

void ShellTopBarController::follow() {
  const services::AuthState& auth = auth_.state();
  const ShellStatusValue& v = status_.state();
  // Null while loading and after an error alike. The pointer leads into the status controller's
  // state and is used in this call alone.
  const ShellWorkspaceStatus* status = v.hasValue() ? &v.value() : nullptr;
  setState(ShellTopBarState{.notices = buildNotifications(auth, status),
                            .modelReady = status && status->modelReady,
                            .avatarLetter = avatarLetter(auth.user ? auth.user->name : QString())});
}

QString ShellTopBarController::badgeText() const {
  const auto& items = state().notices;
  // buildNotifications yields one notice of priority 0 on both of its paths, which makes the badge
  // "1"; before "9+" the largest number shown is 9.
  const auto next = std::count_if(items.begin(), items.end(), [](const auto& n) { return n.priority == 0; });
  if (next == 0) return {};
  return next >= 10 ? QStringLiteral("9+") : QString::number(next);
}

void ShellTopBarController::signOut() {
  // The view may be gone before the server replies. The callback therefore uses this guarded
  // pointer and the notifier's own address instead of this, and clears the token in either case;
  // the notifier has to outlive the reply.
  QPointer<ShellTopBarController> self(this);
  services::AuthNotifier* auth = &auth_;
  saas_.logout().then([self, auth](const auto&) {
    // A failed logout still signs out here.
    auth->clearToken();
    // Comes after clearToken(), so listeners that change the route find the user signed out.
    // Clearing may itself remove the view, so self is tested here and not earlier.
    if (self) emit self->signedOut();
  });
}

}  // namespace orbilune::app::screens
