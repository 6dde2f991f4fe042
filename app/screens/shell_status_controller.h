#pragma once
// The state behind the shell's top bar: where the signed-in workspace
// stands (ShellStatusController, one for the app), and the notices, the
// avatar's letter and the sign-out that the bar's buttons show over it
// (ShellTopBarController, one per view).

#include <QColor>
#include <QString>
#include <QTimer>

#include <vector>

#include "app/core/providers.h"
#include "app/core/state_notifier.h"
#include "app/screens/shell_workspace_status.h"

namespace orbilune::app::services {
struct AuthState;
class AuthNotifier;
class LocalConfigService;
class SaaSService;
}  // namespace orbilune::app::services

namespace orbilune::app::screens {

struct NotificationItem {
  QString title;
  QString body;
  QString route;
  QString icon;
  QColor color;
  QString actionLabel;
  int priority = 0;  // 0 the next step, 1 a follow-up, 2 information
  bool operator==(const NotificationItem&) const = default;
};

// Title, route and action of the next step on the Connector chain.
struct ConnectorGapStep {
  QString title;
  QString route;
  QString action;
};
ConnectorGapStep connectorGapStep(const ShellConnectorGap& gap);

// The notices for a sign-in state and a status (null while it loads or
// when it failed: every flag false, every count 0), in display order.
std::vector<NotificationItem> buildNotifications(const services::AuthState& auth, const ShellWorkspaceStatus* status);

// The avatar's letter: the first user-perceived character of the name in
// upper case, "V" when there is no name.
QString avatarLetter(const QString& name);

// The status from five workspace calls and the local export index files
// (read off the GUI thread). Computed at once and again after each change of
// the sign-in state (changes within one event-loop turn count once); without
// a workspace the empty status, with no request. A reply for an earlier
// computation changes nothing.
class ShellStatusController : public core::StateNotifier<ShellStatusValue> {
  Q_OBJECT
 public:
  ShellStatusController(services::AuthNotifier& auth, services::SaaSService& saas, services::LocalConfigService& config,
                        QObject* parent = nullptr);
  void refresh();

 private:
  services::AuthNotifier& auth_;
  services::SaaSService& saas_;
  services::LocalConfigService& config_;
  QTimer again_;
  int calls_ = 0;
};

// The app's one status, shared by every view of the bar.
extern const core::Provider<ShellStatusController> shellWorkspaceStatusProvider;

struct ShellTopBarState {
  std::vector<NotificationItem> notices;
  bool modelReady = false;
  QString avatarLetter = QStringLiteral("V");
  bool operator==(const ShellTopBarState&) const = default;
};

class ShellTopBarController : public core::StateNotifier<ShellTopBarState> {
  Q_OBJECT
 public:
  ShellTopBarController(services::AuthNotifier& auth, ShellStatusController& status, services::SaaSService& saas,
                        QObject* parent = nullptr);

  const services::AuthState& auth() const;
  // "" when no notice has priority 0, else their number ("9+" from ten).
  QString badgeText() const;
  // Ends the session on the server (its failure ignored), clears the
  // sign-in state, then signedOut() while the controller is still there.
  void signOut();

 signals:
  void signedOut();

 private:
  void follow();

  services::AuthNotifier& auth_;
  ShellStatusController& status_;
  services::SaaSService& saas_;
};

}  // namespace orbilune::app::screens
