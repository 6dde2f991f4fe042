#include "app/screens/content_plans_controller.h"

#include "app/core/guard.h"
#include "app/core/when_all.h"

namespace orbilune::app::screens {

ContentPlansController::ContentPlansController(services::SaaSService& saas, QObject* parent)
    : core::StateNotifier<ContentPlansState>(ContentPlansState{}, parent), saas_(saas) {}

void ContentPlansController::load() {
  const int call = ++loads_;
  ContentPlansState next = state();
  next.loading = true;
  next.failed = false;
  next.error.clear();
  setState(std::move(next));
  core::whenAll(saas_.listBrands(), saas_.listContentPlans())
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
  if (planId) return saas_.updateContentPlan(*planId, d.title, d.platform, d.contentType, d.goal, d.status);
  return saas_.createContentPlan(d.brandId, d.title, d.platform, d.contentType, d.source, d.goal, d.status);
}

}  // namespace orbilune::app::screens
