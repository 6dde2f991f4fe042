/*
 * Runs an update check and publishes its course as state: the flag goes up with the last info kept
 * and the old error cleared, then the answer fills info or error and the flag comes down.
 */
#include "app/screens/update_check_controller.h"

#include "app/core/guard.h"

namespace orbilune::app::screens {

UpdateCheckController::UpdateCheckController(services::UpdateService& updates, QObject* parent)
    : StateNotifier(UpdateCheckState{}, parent), updates_(updates) {}

void UpdateCheckController::check() {
  setState(UpdateCheckState{.checking = true, .info = state().info, .error = {}});
  updates_.check().then(core::Guard(this), [this](const services::UpdateCall::Outcome& r) {
    UpdateCheckState done = state();
    if (r) {
      done.info = *r;
    } else {
      done.error = services::formatUpdateError(r.error());
    }
    done.checking = false;
    setState(std::move(done));
  });
}

}  // namespace orbilune::app::screens
