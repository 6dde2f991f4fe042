/*
 * Decides when the launch page moves on and where to. A one-shot timer starts the automatic
 * attempt, which launches, gives up on a failed server, or parks itself as pending until a backend
 * change resolves it. Automatic, manual and retried launches all end in `launch()`, where the
 * `busy` flag keeps two from overlapping.
 */
#include "app/screens/launch_controller.h"

#include <QTimer>

#include "app/core/guard.h"
#include "app/services/auth_notifier.h"
#include "app/services/session_restore_service.h"

namespace orbilune::app::screens {

LaunchController::LaunchController(services::BackendRuntimeService& backend, services::SessionRestoreService& session,
                                   services::AuthNotifier& auth, QObject* parent)
    : StateNotifier(LaunchState{}, parent), backend_(backend), session_(session), auth_(auth) {
  connect(&backend_, &core::Notifier::changed, this, &LaunchController::onBackendChanged);
  QTimer::singleShot(kAutoLaunchDelayMs, this, [this] {
    if (core::isAttached(this)) attemptAutoLaunch();
  });
}

// While a launch is pending, an error drops it and a ready server runs it; if the state is busy at
// that moment, it stays pending. `changed()` is emitted in each case, as listeners also read
// `backend()` through this controller.
void LaunchController::onBackendChanged() {
  if (!core::isAttached(this)) return;
  const services::BackendRuntimeState& s = backend();
  if (state().autoLaunchPending) {
    if (s.hasError()) {
      // A failure waits for the user.
      setState(LaunchState{.busy = state().busy, .autoLaunchPending = false});
    } else if (s.isReady && !state().busy) {
      // Pending is cleared first because `launch()` copies the flag into its own state and would
      // carry it along.
      setState(LaunchState{.busy = false, .autoLaunchPending = false});
      launch();
    }
  }
  emit changed();
}

void LaunchController::attemptAutoLaunch() {
  if (autoLaunchAttempted_) return;
  autoLaunchAttempted_ = true;
  const services::BackendRuntimeState& s = backend();
  if (s.hasAttempted && s.hasError()) return;
  if (s.hasAttempted && !s.isReady) {
    // Still starting: the panel promises the launch once the server is up.
    setState(LaunchState{.busy = state().busy, .autoLaunchPending = true});
    return;
  }
  // Reached when the server is ready or its start was never attempted; `serverUnavailable()` is
  // false in both cases.
  launch();
}

void LaunchController::launch() {
  if (state().busy) return;
  if (serverUnavailable()) return;
  // Busy is set before the delay, so a second call within those 200 ms returns early.
  setState(LaunchState{.busy = true, .autoLaunchPending = state().autoLaunchPending});
  QTimer::singleShot(kLaunchDelayMs, this, [this] {
    // The sign-in state is the app's, so the restore settles it even if
    // the page goes.
    session_.restoreHeldToken().then(core::Guard(this), [this](const auto&) {
      emit leave(auth_.state().hasWorkspace() ? QStringLiteral("/dashboard") : QStringLiteral("/welcome"));
    });
  });
}

void LaunchController::retryBackend() {
  setState(LaunchState{.busy = true, .autoLaunchPending = state().autoLaunchPending});
  backend_.initialize().then(core::Guard(this), [this](const auto&) {
    // Busy must drop before `launch()`, which would otherwise return without doing anything.
    setState(LaunchState{.busy = false, .autoLaunchPending = state().autoLaunchPending});
    const services::BackendRuntimeState& s = backend();
    if (!s.hasAttempted || s.isReady) launch();
  });
}

}  // namespace orbilune::app::screens
