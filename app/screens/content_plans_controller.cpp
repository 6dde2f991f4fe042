#include "app/screens/content_plans_controller.h"

#include "app/core/guard.h"
#include "app/core/when_all.h"
#include "app/providers/app_providers.h"

namespace orbilune::app::screens {

ContentPlansController::ContentPlansController(core::AppProviders& providers, QObject* parent)
    : core::StateNotifier<ContentPlansState>(ContentPlansState{}, parent), providers_(providers) {}

void ContentPlansController::load() {
  const int call = ++loads_;
  ContentPlansState next = state();
  next.loading = true;
  next.failed = false;
  next.error.clear();
  setState(std::move(next));
  services::SaaSService& saas = providers_.read(providers::saasServiceProvider);
  core::whenAll(saas.listBrands(), saas.listContentPlans())
      .then(core::Guard(this), [this, call](const auto& got) {
        if (call != loads_) return;
        ContentPlansState next = state();
        next.loading = false;
        next.settled = true;
        if (got) {
          std::tie(next.brands, next.plans) = *got;
          next.everLoaded = true;
        } else {
          next.failed = true;
          next.error = got.error().text();
        }
        setState(std::move(next));
      });
}

services::SaaSCall<models::ContentPlanItem> ContentPlansController::save(const std::optional<QString>& planId,
                                                                         const PlanDraft& draft) {
  const PlanDraft d = draft.trimmed();
  services::SaaSService& saas = providers_.read(providers::saasServiceProvider);
  if (planId) return saas.updateContentPlan(*planId, d.title, d.platform, d.contentType, d.goal, d.status);
  return saas.createContentPlan(d.brandId, d.title, d.platform, d.contentType, d.source, d.goal, d.status);
}

}  // namespace orbilune::app::screens
