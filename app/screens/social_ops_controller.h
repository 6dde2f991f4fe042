#pragma once
// The social ops console's state and actions, shared by every console view
// (trends, data, command) and its panels: one loading pass over the
// workspace's social-ops routes, the single-flight wrapper every action runs
// under, the publish-job actions, the trend filters and trend actions, and
// the operations chat kept in the app's data folder. It draws nothing; the
// screen reads state() and forwards presses.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "app/core/json.h"
#include "app/core/pending.h"
#include "app/core/state_notifier.h"
#include "app/models/brand_item.h"
#include "app/platform/clock.h"
#include "app/screens/ops_chat_store.h"
#include "app/screens/trend_filters.h"
#include "app/services/auth_notifier.h"
#include "app/services/console_file_store.h"
#include "app/services/saas_service.h"

namespace orbilune::app::platform {
class DesktopShell;
}

namespace orbilune::app::screens {

// In index order.
enum class OpsView { command, trends, data };
enum class TrendConsoleMode { live, predict, category };
enum class DataDeskMode { platform, account };

// "trends" and "data" of the location's view query; anything else command.
OpsView opsViewFromLocation(const QString& location);
// "/social-ops", "/social-ops?view=trends", "/social-ops?view=data".
QString opsViewLocation(OpsView view);

struct SocialOpsState {
  core::Json summary = core::Json::object();
  core::Json trendDistribution = core::Json::object();
  core::Json trendSourceStatus = core::Json::object();
  core::Json copywritingRoute = core::Json::object();
  services::JsonList trends;
  services::JsonList publishJobs;
  services::JsonList platformAccounts;
  services::JsonList agentRoles;
  services::JsonList aiAdvice;
  std::vector<models::BrandItem> brands;
  // Invariant: chatMessages are the messages of the active session.
  QList<OpsChatMessage> chatMessages;
  QList<OpsChatSession> chatSessions;
  TrendConfig trendConfig;  // the selected platforms, category and limit
  QString activeChatSessionId = QStringLiteral("general");
  bool loading = true;
  bool busy = false;
  bool autoChain = true;
  bool autoPrepare = true;
  bool autoPublish = false;
  TrendConsoleMode trendMode = TrendConsoleMode::live;
  DataDeskMode dataDeskMode = DataDeskMode::platform;
  OpsView activeView = OpsView::command;
  std::optional<QString> error;

  // Whether the trend distribution's source_status says configured true.
  bool trendSourceConfigured() const;
  // The first session with the active id, else the first session.
  const OpsChatSession* activeChatSession() const;

  bool operator==(const SocialOpsState&) const = default;
};

// What the console's text for a failure is: its text, or the sign-in hint
// when that names a 401.
QString friendlyError(const QString& text);
QString friendlyError(const services::SaaSError& error);

// The bodies of the two trend generations (pure): the first brand, the
// first account, and scheduledAt (now + 1 h).
services::VideoFactoryRequest videoFactoryRequestFor(const core::Json& trend, const QString& brandId,
                                                     const QString& accountId, const QDateTime& scheduledAt);
services::TrendContentRequest trendContentRequestFor(const core::Json& trend, const QString& contentType,
                                                     const QString& brandId, const QString& accountId,
                                                     const QDateTime& scheduledAt);

// The workspace id of a sign-in state; empty without one.
QString workspaceIdOf(const services::AuthState& auth);

struct SocialOpsDeps {
  services::SaaSService& saas;
  // Read at each call: the console follows no sign-in change by itself.
  std::function<services::AuthState()> auth;
  platform::DesktopShell& shell;
  services::ConsoleFileStore files;
  const platform::Clock& clock = platform::systemClock();
};

class SocialOpsController : public core::StateNotifier<SocialOpsState> {
  Q_OBJECT
 public:
  using Nothing = std::monostate;
  // An action's outcome: done, or the failure it passed on.
  using ActionCall = core::Pending<Nothing, services::SaaSError>;
  // Completes when a pass is over; a pass never fails (its failure is state).
  using LoadCall = core::Pending<Nothing, Nothing>;
  // true when the action ran and succeeded, false when it was dropped.
  using BusyCall = core::Pending<bool, services::SaaSError>;
  using Action = std::function<ActionCall()>;

  explicit SocialOpsController(SocialOpsDeps deps, QObject* parent = nullptr);

  // Start-up: the stored chat and trend filters (read at once, before the
  // first draw), then the first loading pass.
  void start();

  QString workspaceId() const;

  // --- loading ---------------------------------------------------------------
  // Nine reads, one after another. Only the newest pass started sets the
  // fields, the error and the loading flag; an older one ending later
  // changes nothing.
  LoadCall load();

  // --- single flight -------------------------------------------------------------
  // Runs action unless one runs; the failure of a run is shown as an error
  // toast (unless toastFailure is false: a caller that reports it itself)
  // and passed on.
  BusyCall runBusy(Action action, bool toastFailure = true);

  // --- publish jobs ------------------------------------------------------------------
  ActionCall preparePublishCore(const core::Json& job, bool silent = false);
  ActionCall approvePublishCore(const core::Json& job);
  void preparePublish(const core::Json& job);
  void approvePublish(const core::Json& job);
  // The job's manual package (empty when it has none) to the clipboard.
  void copyPackage(const core::Json& job);

  // --- panel settings --------------------------------------------------------------
  void setActiveView(OpsView view);
  // The router's location: the view follows it after the current frame.
  void syncViewFromLocation(const QString& location);
  void setTrendMode(TrendConsoleMode mode);
  void setDataDeskMode(DataDeskMode mode);
  void setAutoChain(bool on);
  void setAutoPrepare(bool on);
  void setAutoPublish(bool on);

  // --- trend filters and actions --------------------------------------------------
  void loadTrendConfig();
  void saveTrendConfig();
  void toggleTrendPlatform(const QString& id);
  void selectTrendCategory(const QString& id);
  void setTrendLimit(int64_t limit);
  // Saves the filters, then reloads under runBusy.
  void queryTrendsWithConfig();
  void refreshTrends();
  // true when the server took the refresh; a refusal is a toast (unless
  // silent) and false; a refusal whose body is no object is passed on.
  core::Pending<bool, services::SaaSError> refreshTrendsCore(std::optional<QString> category = std::nullopt,
                                                              bool silent = false);
  void generateFromTrend(const core::Json& trend, const QString& contentType);
  // "short_video"/"video": a video-factory run; any other type: content
  // from the trend.
  ActionCall generateFromTrendCore(const core::Json& trend, const QString& contentType, bool silent = false);
  // Only http and https addresses with a host are opened.
  void openTrendUrl(const QString& url);

  // --- operations chat -------------------------------------------------------------
  void loadChatSessions();
  void saveChatSessions();
  void selectChatSession(const QString& id);
  void appendMessage(OpsChatRole role, const QString& text);
  void ensureChatSessionForCommand(const QString& command);

  // --- command automation (social_ops_command.cpp) ----------------------------------
  // A preset's command: its session, the user and status messages, then the
  // chain under runBusy and its reply (or the failure) as a message.
  // Completes when the reply or failure has been appended, or at once when
  // the text is blank or another action runs.
  core::Pending<Nothing, Nothing> handleCommandSubmit(const QString& command);
  // The chain of console actions the command asks for, one after another;
  // the reply sentence, or the first failure.
  core::Pending<QString, services::SaaSError> executeCommand(const QString& command);
  // Creates the missing default roles and completes the half-made ones,
  // then reloads; a failing request stops there and is passed on.
  ActionCall createDefaultAgentsCore(bool silent = false);
  void createDefaultAgents();

 signals:
  // A one-off outcome to show (dark red for an error, dark teal otherwise).
  void toast(const QString& text, bool error);
  // The view asks to go to a location (setActiveView).
  void navigate(const QString& location);
  // The first loading pass has ended, well or not.
  void firstLoadEnded();

 private:
  template <class F>
  void update(F&& change) {
    SocialOpsState next = state();
    change(next);
    setState(std::move(next));
  }
  ActionCall reloadThenToast(const QString& text, bool silent);
  QDateTime now() const { return deps_.clock.now().toLocalTime(); }
  void endPass(uint64_t generation);

  SocialOpsDeps deps_;
  uint64_t generation_ = 0;
  bool firstLoadEnded_ = false;
};

}  // namespace orbilune::app::screens
