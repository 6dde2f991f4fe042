/*
 * Holds the console's state and turns presses into service requests, reloads, toasts and file
 * writes. A pressed action typically enters runBusy(), which drops it while another runs, sends
 * its request through andThen(), and once that has succeeded calls load() so the screen shows what
 * the server now has. load() gathers its reads in a LoadPass and copies them into the state in one
 * go, guarded by generation_ against older passes. State changes go through update(), which edits
 * a copy and then sets it. Trend filters and chat sessions are kept in files whose paths depend on
 * the workspace id. start() must read the filters before load(), because the trend queries are
 * built from them.
 */
#include "app/screens/social_ops_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

#include "app/core/guard.h"
#include "app/core/route_engine.h"
#include "app/models/json_read.h"
#include "app/platform/desktop_shell.h"

namespace orbilune::app::screens {

namespace {

using core::Json;
using services::SaaSCall;
using services::SaaSError;
using Nothing = std::monostate;
using ActionCall = SocialOpsController::ActionCall;

// The fallback stands in for a non-object, an absent key or a null value; whatever else is there
// is converted by textForm.
QString fieldText(const Json& obj, const char* key, const QString& fallback = {}) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  return models::textForm(*it);
}

// The status is looked at only when the failure is of kind Request. A 500, or a failure of another
// kind, is not tolerated.
bool isDeniedOrMissing(const SaaSError& e) {
  return e.kind == SaaSError::Kind::Request && (e.request.status == 403 || e.request.status == 404);
}

// A call whose 403 or 404 reads as empty; its value goes to *slot.
template <class T>
SaaSCall<Nothing> tolerant(SaaSCall<T> call, std::shared_ptr<void> keep, T* slot) {
  // slot is a raw pointer into the object that keep owns. Holding keep in the callback keeps that
  // object alive until the reply has been written, even if everyone else has let go of it.
  return call.template transform<Nothing>(
      [keep = std::move(keep), slot](const typename SaaSCall<T>::Outcome& o) -> std::expected<Nothing, SaaSError> {
        if (o) {
          *slot = *o;
        } else if (isDeniedOrMissing(o.error())) {
          *slot = T{};
          // A default Json is null, while the Json fields of LoadPass and of the state start as
          // empty objects. An empty result has to keep that shape.
          if constexpr (std::is_same_v<T, Json>) *slot = Json::object();
        } else {
          // Other failures stay failures, so runSteps() stops at them and the pass ends with an
          // error.
          return std::unexpected(o.error());
        }
        // The value has already gone to the slot; the common Nothing outcome lets calls of
        // different result types sit in one list of steps.
        return Nothing{};
      });
}

// Continues with next() once call has succeeded; either failure passes on.
template <class T>
ActionCall andThen(QObject* owner, const SaaSCall<T>& call, std::function<ActionCall()> next) {
  // The completer joins two calls into one: callers get done.pending() at once, and it completes
  // with the first call's failure or with whatever the call made by next() ends in.
  core::Completer<Nothing, SaaSError> done;
  call.then(core::Guard(owner), [done, next = std::move(next)](const typename SaaSCall<T>::Outcome& o) mutable {
    // On failure next() is never called, so a follow-up request is not sent and a follow-up reload
    // does not happen.
    if (!o) return done.complete(std::unexpected(o.error()));
    next().then([done](const ActionCall::Outcome& r) mutable { done.complete(r); });
  });
  return done.pending();
}

// Results of one loading pass, held apart from the state until the last step has ended. A pass
// that fails halfway therefore leaves no mix of new and old fields on screen.
struct LoadPass {
  Json summary = Json::object();
  Json distribution = Json::object();
  Json copywritingRoute = Json::object();
  services::JsonList trends;
  services::JsonList publishJobs;
  services::JsonList platformAccounts;
  services::JsonList agentRoles;
  services::JsonList aiAdvice;
  std::vector<models::BrandItem> brands;
};

using Step = std::function<SaaSCall<Nothing>()>;

// Runs the steps one after another, each started when the one before has
// ended; done gets the first failure, or none.
void runSteps(std::shared_ptr<std::vector<Step>> steps, size_t i, core::Guard guard,
              std::function<void(std::optional<SaaSError>)> done) {
  // With nine steps, indexes 0 to 8 each start a call and index 9 ends the chain without a
  // failure. An empty list ends at once in the same way.
  if (i == steps->size()) return done(std::nullopt);
  (*steps)[i]().then(guard, [steps, i, guard, done](const SaaSCall<Nothing>::Outcome& o) {
    // The first failure ends the chain, and the steps after it are never started.
    if (!o) return done(o.error());
    runSteps(steps, i + 1, guard, done);
  });
}

const QString kNoWorkspace = QStringLiteral("当前没有可用工作区，请先完成登录。");

}  // namespace

// --- free functions ---------------------------------------------------------------

OpsView opsViewFromLocation(const QString& location) {
  // A location without a view query gives an empty string here, which matches neither name and so
  // falls to command.
  const QString view = core::parseLocation(location).queryParam(QStringLiteral("view")).value_or(QString());
  if (view == QLatin1String("trends")) return OpsView::trends;
  if (view == QLatin1String("data")) return OpsView::data;
  return OpsView::command;
}

// The inverse of opsViewFromLocation(): command gets no query, and a location without one reads
// back as command. Changing one of the two functions means changing the other, or setActiveView()
// and syncViewFromLocation() would disagree.
QString opsViewLocation(OpsView view) {
  switch (view) {
    case OpsView::trends: return QStringLiteral("/social-ops?view=trends");
    case OpsView::data: return QStringLiteral("/social-ops?view=data");
    case OpsView::command: break;
  }
  return QStringLiteral("/social-ops");
}

bool SocialOpsState::trendSourceConfigured() const {
  if (!trendSourceStatus.is_object()) return false;
  auto it = trendSourceStatus.find("configured");
  // The type is checked before get<bool>(), so a text "true" or a number 1 counts as not
  // configured instead of raising a type error.
  return it != trendSourceStatus.end() && it->is_boolean() && it->get<bool>();
}

// The pointer leads into chatSessions of this very state. It must not be kept across a change to
// that list, and it is null only when the list is empty.
const OpsChatSession* SocialOpsState::activeChatSession() const {
  for (const OpsChatSession& s : chatSessions) {
    if (s.id == activeChatSessionId) return &s;
  }
  return chatSessions.isEmpty() ? nullptr : &chatSessions.first();
}

QString friendlyError(const QString& text) {
  if (text.contains(QStringLiteral("401"))) return QStringLiteral("登录状态已失效，请重新使用官网账号登录。");
  return text;
}

QString friendlyError(const SaaSError& error) { return friendlyError(error.text()); }

QString workspaceIdOf(const services::AuthState& auth) { return auth.workspace ? auth.workspace->id : QString(); }

// For {"keyword":"ai"} the topic comes from the keyword and the platform is douyin; for {} the
// topic is 热点视频. Brand and account ids may be empty and are passed on as they are.
services::VideoFactoryRequest videoFactoryRequestFor(const Json& trend, const QString& brandId,
                                                     const QString& accountId, const QDateTime& scheduledAt) {
  services::VideoFactoryRequest r;
  r.trendId = fieldText(trend, "id");
  r.brandId = brandId;
  r.accountId = accountId;
  // The title even when it is empty; the keyword only without one.
  r.topic = fieldText(trend, "title", fieldText(trend, "keyword", QStringLiteral("热点视频")));
  r.platform = fieldText(trend, "platform", QStringLiteral("douyin"));
  r.scheduledAt = scheduledAt;
  return r;
}

// Takes only the platform from the trend. The trend's own id is not in this body;
// generateFromTrendCore() passes it beside the request.
services::TrendContentRequest trendContentRequestFor(const Json& trend, const QString& contentType,
                                                     const QString& brandId, const QString& accountId,
                                                     const QDateTime& scheduledAt) {
  return services::TrendContentRequest{
      .brandId = brandId,
      .accountId = accountId,
      .platform = fieldText(trend, "platform", QStringLiteral("douyin")),
      .contentType = contentType,
      .direction = QStringLiteral("围绕账号定位生成可直接进入审核发布流的内容。"),
      .scheduledAt = scheduledAt,
  };
}

// --- the controller -------------------------------------------------------------------

SocialOpsController::SocialOpsController(SocialOpsDeps deps, QObject* parent)
    : StateNotifier(SocialOpsState{}, parent), deps_(std::move(deps)) {
  // Seeds the chat with the default sessions, so there is something to show when
  // loadChatSessions() finds no usable file. defaultChatSessions() must return at least one
  // session, since first() is taken without a check.
  update([this](SocialOpsState& s) {
    s.chatSessions = defaultChatSessions(now());
    s.chatMessages = s.chatSessions.first().messages;
  });
}

// The stored filters must be in the state before load() runs, or the first trend queries would go
// out with the default ones.
void SocialOpsController::start() {
  loadChatSessions();
  loadTrendConfig();
  load();
}

QString SocialOpsController::workspaceId() const { return workspaceIdOf(deps_.auth()); }

SocialOpsController::LoadCall SocialOpsController::load() {
  // Each pass takes the next number, and only the pass whose number still equals generation_ may
  // write. If pass 1 is under way when pass 2 starts, generation_ is 2, and pass 1 ends without
  // touching the state. The number is raised before the workspace check, so even a pass that stops
  // there outdates the ones before it.
  const uint64_t generation = ++generation_;
  core::Completer<Nothing, Nothing> done;
  if (workspaceId().isEmpty()) {
    update([](SocialOpsState& s) {
      s.loading = false;
      s.error = kNoWorkspace;
    });
    // Having no workspace also counts as the end of the first load, so whoever waits for
    // firstLoadEnded() is not left waiting.
    endPass(generation);
    done.complete(Nothing{});
    return done.pending();
  }
  // Only the flag and the old error change here; the lists from the last good pass stay visible
  // while the new one runs.
  update([](SocialOpsState& s) {
    s.loading = true;
    s.error.reset();
  });

  // Shared by the steps and the final callback, because both outlive this function: load() returns
  // while the requests are still pending.
  auto pass = std::make_shared<LoadPass>();
  services::SaaSService& saas = deps_.saas;
  // Builds the parameters when a step runs, not when load() is called, so a trend step uses the
  // filters in force at the moment it starts.
  auto query = [this] { return trendQueryParameters(state().trendConfig); };
  // The order here is the order of the requests. A 403 or 404 on one leaves its slot empty and the
  // pass goes on; another failure ends the pass.
  auto steps = std::make_shared<std::vector<Step>>(std::vector<Step>{
      [=, &saas] { return tolerant(saas.getSocialOpsSummary(), pass, &pass->summary); },
      [=, &saas] { return tolerant(saas.listTrends(query()), pass, &pass->trends); },
      [=, &saas] { return tolerant(saas.getTrendDistribution(query()), pass, &pass->distribution); },
      [=, &saas] { return tolerant(saas.listPublishJobs(), pass, &pass->publishJobs); },
      [=, &saas] { return tolerant(saas.listPlatformAccounts(), pass, &pass->platformAccounts); },
      [=, &saas] { return tolerant(saas.listAgentRoles(), pass, &pass->agentRoles); },
      [=, &saas] { return tolerant(saas.getAIAdvice(), pass, &pass->aiAdvice); },
      [=, &saas] { return tolerant(saas.getModelRoutes(QStringLiteral("copywriting")), pass, &pass->copywritingRoute); },
      [=, &saas] { return tolerant(saas.listBrands(), pass, &pass->brands); },
  });
  // A failure arrives here as a value and ends up in state().error, which is why a LoadCall
  // completes without an error even when a read failed.
  runSteps(steps, 0, core::Guard(this), [this, generation, pass, done](std::optional<SaaSError> failure) mutable {
    // A newer pass has started: its outcome is the one to show.
    if (generation != generation_) return done.complete(Nothing{});
    update([&](SocialOpsState& s) {
      s.loading = false;
      if (failure) {
        s.error = friendlyError(*failure);
        // Leaving here keeps the data of the last good pass beside the new error.
        return;
      }
      s.summary = std::move(pass->summary);
      // Reset first, so a distribution without a source_status object clears the status of an
      // earlier pass. It must be read before the distribution is moved out of the pass below.
      s.trendSourceStatus = Json::object();
      if (auto it = pass->distribution.find("source_status"); it != pass->distribution.end() && it->is_object()) {
        s.trendSourceStatus = *it;
      }
      s.trendDistribution = std::move(pass->distribution);
      s.trends = std::move(pass->trends);
      s.publishJobs = std::move(pass->publishJobs);
      s.platformAccounts = std::move(pass->platformAccounts);
      s.agentRoles = std::move(pass->agentRoles);
      s.aiAdvice = std::move(pass->aiAdvice);
      s.copywritingRoute = std::move(pass->copywritingRoute);
      s.brands = std::move(pass->brands);
    });
    // Comes after the update, so a slot on firstLoadEnded() already sees the loaded data or the
    // error.
    endPass(generation);
    done.complete(Nothing{});
  });
  return done.pending();
}

void SocialOpsController::endPass(uint64_t generation) {
  // The generation is compared again because something reacting to the state change may have
  // started a newer pass; the signal is then left to that one.
  if (generation != generation_ || firstLoadEnded_) return;
  // Set before the signal, so a slot that calls load() again cannot cause a second
  // firstLoadEnded().
  firstLoadEnded_ = true;
  emit firstLoadEnded();
}

// The busy flag is the whole lock: it is tested and set before the action starts, and cleared when
// the action's call completes. An action must therefore always complete its call, or later presses
// would be dropped for good. load() does not look at the flag, which is what lets actions reload
// while they hold it.
SocialOpsController::BusyCall SocialOpsController::runBusy(Action action, bool toastFailure) {
  // A dropped action is not queued and shows no toast; the caller learns of it only through false.
  if (state().busy) return BusyCall::done(false);
  update([](SocialOpsState& s) { s.busy = true; });
  core::Completer<bool, SaaSError> done;
  action().then(core::Guard(this), [this, done, toastFailure](const ActionCall::Outcome& o) mutable {
    // Cleared before the toast and the completion, so whoever reacts to either can start the next
    // action straight away.
    update([](SocialOpsState& s) { s.busy = false; });
    if (!o) {
      // Presses wait for nobody: a failure left to travel on would be lost.
      if (toastFailure) emit toast(friendlyError(o.error()), true);
      return done.complete(std::unexpected(o.error()));
    }
    done.complete(true);
  });
  return done.pending();
}

// The text speaks of the request that has already succeeded, so it is shown whatever the reload
// brings; a failed reload shows through state().error. With silent set, the reload still happens.
ActionCall SocialOpsController::reloadThenToast(const QString& text, bool silent) {
  core::Completer<Nothing, SaaSError> done;
  load().then(core::Guard(this), [this, done, text, silent](const LoadCall::Outcome&) mutable {
    if (!silent) emit toast(text, false);
    done.complete(Nothing{});
  });
  return done.pending();
}

// --- publish jobs ------------------------------------------------------------------------

ActionCall SocialOpsController::preparePublishCore(const Json& job, bool silent) {
  services::PublishJobUpdate change;
  change.publishStatus = QStringLiteral("ready");
  return andThen(this, deps_.saas.updatePublishJob(fieldText(job, "id"), change), [this, silent] {
    return reloadThenToast(QStringLiteral("发布审核包已准备好，等待用户审核。"), silent);
  });
}

ActionCall SocialOpsController::approvePublishCore(const Json& job) {
  // Copied out now because job is only a reference and may be gone when the continuations run.
  const QString id = fieldText(job, "id");
  services::PublishJobUpdate change;
  change.reviewStatus = QStringLiteral("approved");
  change.publishStatus = QStringLiteral("ready");
  // Two requests in a fixed order: the approval is recorded first, and the job is submitted only
  // if that succeeded. The reload and toast follow the submit.
  return andThen(this, deps_.saas.updatePublishJob(id, change), [this, id] {
    return andThen(this, deps_.saas.submitPublishJob(id), [this] {
      return reloadThenToast(QStringLiteral("用户审核已记录，发布包进入最终人工确认阶段。"), false);
    });
  });
}

void SocialOpsController::preparePublish(const Json& job) {
  // The job is captured by value, so the action does not depend on the caller's object, which may
  // be part of a list that the reload replaces.
  runBusy([this, job] { return preparePublishCore(job); });
}

void SocialOpsController::approvePublish(const Json& job) {
  runBusy([this, job] { return approvePublishCore(job); });
}

void SocialOpsController::copyPackage(const Json& job) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(fieldText(job, "manual_package"));
  emit toast(QStringLiteral("发布包已复制。"), false);
}

// --- panel settings ------------------------------------------------------------------------

void SocialOpsController::setActiveView(OpsView view) {
  // The state changes before the signal, so when the router reports the new location,
  // syncViewFromLocation() finds the view already equal and does nothing.
  update([view](SocialOpsState& s) { s.activeView = view; });
  emit navigate(opsViewLocation(view));
}

void SocialOpsController::syncViewFromLocation(const QString& location) {
  const OpsView routeView = opsViewFromLocation(location);
  if (routeView == state().activeView) return;
  // After the frame: the view drawn now stays for this one.
  QTimer::singleShot(0, this, [this, routeView] {
    // Checked again because the view may have changed between the scheduling and this call.
    if (!core::isAttached(this) || state().activeView == routeView) return;
    update([routeView](SocialOpsState& s) { s.activeView = routeView; });
  });
}

// This setter and those after it, up to setAutoPublish(), change the state only and write no file,
// unlike the trend filters.
void SocialOpsController::setTrendMode(TrendConsoleMode mode) {
  update([mode](SocialOpsState& s) { s.trendMode = mode; });
}
void SocialOpsController::setDataDeskMode(DataDeskMode mode) {
  update([mode](SocialOpsState& s) { s.dataDeskMode = mode; });
}
void SocialOpsController::setAutoChain(bool on) {
  update([on](SocialOpsState& s) { s.autoChain = on; });
}
void SocialOpsController::setAutoPrepare(bool on) {
  update([on](SocialOpsState& s) { s.autoPrepare = on; });
}
void SocialOpsController::setAutoPublish(bool on) {
  update([on](SocialOpsState& s) { s.autoPublish = on; });
}

// --- trend filters and actions ----------------------------------------------------------------

void SocialOpsController::loadTrendConfig() {
  const services::StoredJson stored = deps_.files.read(deps_.files.trendConfigPath(workspaceId()));
  if (stored.kind != services::StoredJson::Kind::Ok) return;
  std::optional<TrendConfig> config = decodeTrendConfig(stored.json);
  if (!config) return;
  update([&config](SocialOpsState& s) { s.trendConfig = std::move(*config); });
}

void SocialOpsController::saveTrendConfig() {
  deps_.files.write(deps_.files.trendConfigPath(workspaceId()), encodeTrendConfig(state().trendConfig));
}

// Changes and saves the choice without a new query; the lists follow at the next load. Category
// and limit below work the same way.
void SocialOpsController::toggleTrendPlatform(const QString& id) {
  QStringList platforms = state().trendConfig.platforms;
  if (platforms.contains(id)) {
    // The selection may not become empty: pressing the only selected platform gives an error
    // toast, and neither the state nor the file changes.
    if (platforms.size() == 1) return emit toast(QStringLiteral("至少保留一个热点渠道。"), true);
    platforms.removeAll(id);
  } else {
    platforms << id;
  }
  update([&platforms](SocialOpsState& s) { s.trendConfig.platforms = std::move(platforms); });
  saveTrendConfig();
}

void SocialOpsController::selectTrendCategory(const QString& id) {
  update([&id](SocialOpsState& s) { s.trendConfig.category = id; });
  saveTrendConfig();
}

void SocialOpsController::setTrendLimit(int64_t limit) {
  update([limit](SocialOpsState& s) { s.trendConfig.limit = limit; });
  saveTrendConfig();
}

void SocialOpsController::queryTrendsWithConfig() {
  // Outside runBusy(), so the filters are saved even when the reload is dropped because another
  // action runs.
  saveTrendConfig();
  runBusy([this] {
    core::Completer<Nothing, SaaSError> done;
    // Turns the load's outcome type into the one runBusy() expects. A failed read does not fail
    // the action; it shows as state().error and not as a toast.
    load().then([done](const LoadCall::Outcome&) mutable { done.complete(Nothing{}); });
    return done.pending();
  });
}

void SocialOpsController::refreshTrends() {
  runBusy([this] {
    core::Completer<Nothing, SaaSError> done;
    // Drops the bool on purpose: with false, refreshTrendsCore() has already shown the refusal, so
    // the action counts as done and runBusy() adds no second toast.
    refreshTrendsCore().then([done](const core::Pending<bool, SaaSError>::Outcome& o) mutable {
      if (!o) return done.complete(std::unexpected(o.error()));
      done.complete(Nothing{});
    });
    return done.pending();
  });
}

// A category passed in applies to this one refresh request. It is not stored, so the reload that
// follows still queries with the saved category.
core::Pending<bool, SaaSError> SocialOpsController::refreshTrendsCore(std::optional<QString> category, bool silent) {
  const TrendConfig& config = state().trendConfig;
  // The request copies what it needs from config, which is a reference into the state and must not
  // be used once the state has changed.
  const services::TrendRefreshRequest request{config.platforms, config.limit, category.value_or(config.category)};
  core::Completer<bool, SaaSError> done;
  deps_.saas.refreshTrends(request).then(
      core::Guard(this), [this, done, silent](const SaaSCall<Json>::Outcome& o) mutable {
        // The refresh only tells the server to update; the new trends reach the state through the
        // load() that follows, and the call completes after that pass.
        if (o) {
          load().then(core::Guard(this), [this, done, silent](const LoadCall::Outcome&) mutable {
            if (!silent) emit toast(QStringLiteral("已从中心热点库同步最新候选。"), false);
            done.complete(true);
          });
          return;
        }
        const SaaSError& e = o.error();
        // Only Request failures go on to have their body read as a refusal; the rest are passed on
        // unchanged.
        if (e.kind != SaaSError::Kind::Request) return done.complete(std::unexpected(e));
        // A refusal without a body counts as an empty object, so it gives the default text below.
        // {"error":"x"} gives x, while a body that is a list or plain text is passed on as a
        // failure.
        const Json body = e.request.body.is_null() ? Json::object() : e.request.body;
        if (!body.is_object()) return done.complete(std::unexpected(e));
        if (!silent) {
          emit toast(fieldText(body, "error", QStringLiteral("还没有接入中心热点库，请先补齐官网热点服务配置。")),
                     true);
        }
        done.complete(false);
      });
  return done.pending();
}

void SocialOpsController::generateFromTrend(const Json& trend, const QString& contentType) {
  runBusy([this, trend, contentType] { return generateFromTrendCore(trend, contentType); });
}

// Uses the first brand and the first account of the last load, or empty ids when there are none,
// and schedules one hour (3600 s) ahead. The ids are read before the request is sent, so a later
// reload cannot change them.
ActionCall SocialOpsController::generateFromTrendCore(const Json& trend, const QString& contentType, bool silent) {
  const SocialOpsState& s = state();
  const QString brandId = s.brands.empty() ? QString() : s.brands.front().id;
  const QString accountId = s.platformAccounts.empty() ? QString() : fieldText(s.platformAccounts.front(), "id");
  const QDateTime scheduledAt = now().addSecs(3600);
  // Both names lead to the video factory. Every other type, known or not, goes to
  // generateFromTrend() with its name passed along.
  if (contentType == QLatin1String("short_video") || contentType == QLatin1String("video")) {
    return andThen(this, deps_.saas.generateVideoFactory(videoFactoryRequestFor(trend, brandId, accountId, scheduledAt)),
                   [this, silent] {
                     return reloadThenToast(
                         QStringLiteral("一体化视频任务已生成，脚本/分镜/字幕/合成计划已进入审核。"), silent);
                   });
  }
  // Only the wording depends on this test: any type but article that gets this far is reported as
  // a video script.
  const QString done = contentType == QLatin1String("article") ? QStringLiteral("图文草稿已生成。")
                                                               : QStringLiteral("视频脚本已生成。");
  return andThen(
      this,
      deps_.saas.generateFromTrend(fieldText(trend, "id"),
                                   trendContentRequestFor(trend, contentType, brandId, accountId, scheduledAt)),
      [this, done, silent] { return reloadThenToast(done, silent); });
}

void SocialOpsController::openTrendUrl(const QString& url) {
  const QString text = url.trimmed();
  if (text.isEmpty()) return emit toast(QStringLiteral("这个热点还没有可打开的链接。"), true);
  // A feed's link may name any scheme; only the web is handed on.
  const QUrl parsed(text, QUrl::StrictMode);
  const QString scheme = parsed.scheme();
  if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      parsed.host().isEmpty()) {
    return emit toast(QStringLiteral("热点链接格式不正确。"), true);
  }
  if (!deps_.shell.openUrl(parsed)) emit toast(QStringLiteral("未能打开热点链接。"), true);
}

// --- operations chat -----------------------------------------------------------------------------

void SocialOpsController::loadChatSessions() {
  const services::StoredJson stored = deps_.files.read(deps_.files.chatSessionsPath(workspaceId()));
  if (stored.kind != services::StoredJson::Kind::Ok) return;
  const QDateTime at = now();
  std::optional<StoredChat> merged = mergeStoredSessions(stored.json, defaultChatSessions(at), at);
  if (!merged) return;
  update([&merged](SocialOpsState& s) {
    // The sessions and the active id must both be in place before activeChatSession() is asked,
    // since it searches one for the other. The merged list must hold at least one session, because
    // the result is used without a null check.
    s.chatSessions = std::move(merged->sessions);
    s.activeChatSessionId = std::move(merged->activeSessionId);
    s.chatMessages = s.activeChatSession()->messages;
  });
}

void SocialOpsController::saveChatSessions() {
  deps_.files.write(deps_.files.chatSessionsPath(workspaceId()),
                    chatStoreJson(state().activeChatSessionId, state().chatSessions));
}

void SocialOpsController::selectChatSession(const QString& id) {
  bool found = false;
  for (const OpsChatSession& s : state().chatSessions) found = found || s.id == id;
  // An unknown id is ignored; storing it would make activeChatSession() fall back to the first
  // session while the id named none.
  if (!found) return;
  update([&id](SocialOpsState& s) {
    s.activeChatSessionId = id;
    s.chatMessages = s.activeChatSession()->messages;
  });
  saveChatSessions();
}

// Rebuilds the session list in its old order, with the message added to the active session only.
// The session copy is given the message's own time, so the two agree.
void SocialOpsController::appendMessage(OpsChatRole role, const QString& text) {
  const OpsChatMessage message{role, text, now()};
  update([&message](SocialOpsState& s) {
    QList<OpsChatSession> next;
    next.reserve(s.chatSessions.size());
    for (const OpsChatSession& session : s.chatSessions) {
      if (session.id != s.activeChatSessionId) {
        next.push_back(session);
        continue;
      }
      QList<OpsChatMessage> messages = session.messages;
      messages.push_back(message);
      next.push_back(session.copyWith(std::move(messages), message.createdAt));
    }
    s.chatSessions = std::move(next);
    // chatMessages is a second copy of the active session's messages and must be refreshed
    // whenever the session or the active id changes.
    if (const OpsChatSession* active = s.activeChatSession()) s.chatMessages = active->messages;
  });
  saveChatSessions();
}

// Switches to the session detectChatSessionId() picks for the command, so it has to run before the
// command is appended, or the message would land in the old session. An id that no session has
// changes nothing.
void SocialOpsController::ensureChatSessionForCommand(const QString& command) {
  const QString id = detectChatSessionId(command, state().activeChatSessionId);
  if (id == state().activeChatSessionId) return;
  for (const OpsChatSession& session : state().chatSessions) {
    if (session.id != id) continue;
    // Writes no file here; the new active id is stored by the next saveChatSessions(), such as the
    // one in appendMessage().
    update([&id](SocialOpsState& s) {
      s.activeChatSessionId = id;
      s.chatMessages = s.activeChatSession()->messages;
    });
    return;
  }
}

}  // namespace orbilune::app::screens
