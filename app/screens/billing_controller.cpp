/*
 * Runs the network calls behind two pages and publishes their results as new states. Both
 * controllers copy the current state, change it and hand it to setState() when a call starts and
 * again when it ends, so data such as the binding survives a failed call. BillingController joins
 * three calls and drops the answers of superseded loads, while ModelGatewayController loads and
 * saves one binding and signals success once the state is set.
 */
#include "app/screens/billing_controller.h"

#include "app/core/guard.h"
#include "app/core/when_all.h"

namespace orbilune::app::screens {

using core::Json;

BillingController::BillingController(services::SaaSService& saas, QObject* parent)
    : core::StateNotifier<BillingState>(BillingState{}, parent), saas_(saas) {}

void BillingController::load() {
  const int call = ++loads_;
  BillingState next = state();
  next.loading = true;
  next.failed = false;
  next.error.clear();
  setState(std::move(next));
  core::whenAll(saas_.getBillingSummary(), saas_.getWorkspaceModelBinding(), saas_.getDashboard())
      .then(core::Guard(this), [this, call](const auto& got) {
        // With two loads running, the answer of load 1 finds loads_ at 2 and returns, so loading
        // stays true until load 2 answers.
        if (call != loads_) return;
        BillingState next = state();
        next.loading = false;
        next.settled = true;
        if (!got) {
          next.failed = true;
          next.error = got.error().text();
          setState(std::move(next));
          return;
        }
        const auto& [summary, binding, dashboard] = *got;
        next.subscription = summary.subscription;
        next.usage = summary.usage;
        next.limits = summary.limits;
        // An answer that is not an object becomes an empty map, which the readers in BillingLogic
        // turn into their defaults.
        next.binding = binding.is_object() ? binding : Json::object();
        next.dashboard = dashboard.is_object() ? dashboard : Json::object();
        next.everLoaded = true;
        setState(std::move(next));
      });
}

ModelGatewayController::ModelGatewayController(services::SaaSService& saas, QObject* parent)
    : core::StateNotifier<ModelGatewayState>(ModelGatewayState{}, parent), saas_(saas) {}

void ModelGatewayController::load() {
  ModelGatewayState next = state();
  next.loading = true;
  next.loadFailed = false;
  next.loadError.clear();
  setState(std::move(next));
  saas_.getWorkspaceModelBinding().then(core::Guard(this), [this](const services::SaaSCall<Json>::Outcome& got) {
    ModelGatewayState next = state();
    next.loading = false;
    next.settled = true;
    if (got) {
      next.binding = got->is_object() ? *got : Json::object();
    } else {
      next.loadFailed = true;
      next.loadError = got.error().text();
    }
    setState(std::move(next));
    // The page's handler reads the binding back out of state(), so this has to follow setState().
    if (got) emit loaded();
  });
}

void ModelGatewayController::save(const GatewayForm& form, const QString& apiKey) {
  if (state().saving) return;
  ModelGatewayState next = state();
  next.saving = true;
  next.saveError.clear();
  setState(std::move(next));
  // The values are matched by position; two texts swapped here would still compile.
  const services::ModelBindingInput input{form.provider,           form.baseUrl.trimmed(), apiKey.trimmed(),
                                          form.defaultModel.trimmed(), form.availableModels.trimmed(),
                                          form.routingMode,        form.status};
  saas_.updateWorkspaceModelBinding(input).then(core::Guard(this), [this](const services::SaaSCall<Json>::Outcome& got) {
    ModelGatewayState next = state();
    next.saving = false;
    if (got) {
      next.binding = got->is_object() ? *got : Json::object();
    } else {
      // The client's text names the status, never the request's body.
      next.saveError = got.error().text();
    }
    setState(std::move(next));
    if (got) emit saved();
  });
}

}  // namespace orbilune::app::screens
