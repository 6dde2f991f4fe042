#pragma once
// The launch flow of "/launch": an automatic launch shortly after the page
// shows (held back while the local server is still starting), the launch
// itself (the held session restored, then the workspace or the sign-in
// page) and the retry of the server's start.

#include <QString>

#include "app/core/state_notifier.h"
#include "app/services/backend_runtime_service.h"

namespace orbilune::app::services {
class AuthNotifier;
class SessionRestoreService;
}  // namespace orbilune::app::services

namespace orbilune::app::screens {

struct LaunchState {
  bool busy = false;
  // An automatic launch that found the server starting, run once it is ready.
  bool autoLaunchPending = false;
  bool operator==(const LaunchState&) const = default;
};

class LaunchController : public core::StateNotifier<LaunchState> {
  Q_OBJECT
 public:
  static constexpr int kAutoLaunchDelayMs = 100;
  static constexpr int kLaunchDelayMs = 200;

  // Schedules the automatic launch at once; changed() also follows the
  // server's state.
  LaunchController(services::BackendRuntimeService& backend, services::SessionRestoreService& session,
                   services::AuthNotifier& auth, QObject* parent = nullptr);

  const services::BackendRuntimeState& backend() const { return backend_.state(); }
  // Started or adopted, or still starting / failed.
  bool serverUnavailable() const { return backend().hasAttempted && !backend().isReady; }

  void launch();
  void retryBackend();

 signals:
  // Where the launch leads: "/dashboard" with a workspace, else "/welcome".
  void leave(const QString& location);

 private:
  void attemptAutoLaunch();
  void onBackendChanged();

  services::BackendRuntimeService& backend_;
  services::SessionRestoreService& session_;
  services::AuthNotifier& auth_;
  bool autoLaunchAttempted_ = false;
};

}  // namespace orbilune::app::screens
