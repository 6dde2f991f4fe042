/*
 * Fetches brands and plans as one joined request into the shared list state, and routes a save to
 * either an update or a create call, leaving the reload after a save to the caller.
 */
#include "app/screens/content_plans_controller.h"

#include "app/core/when_all.h"

namespace orbilune::app::screens {

ContentPlansController::ContentPlansController(services::SaaSService& saas, QObject* parent)
    : WorkbenchLoadController<ContentPlansState>(ContentPlansState{}, parent), saas_(saas) {}

void ContentPlansController::load() {
  runLoad(core::whenAll(saas_.listBrands(), saas_.listContentPlans()),
          [](ContentPlansState& s, const auto& got) { std::tie(s.brands, s.plans) = got; });
}

services::SaaSCall<models::ContentPlanItem> ContentPlansController::save(const std::optional<QString>& planId,
                                                                         const PlanDraft& draft) {
  // Trimmed here because the dialog hands its fields over as typed.
  const PlanDraft d = draft.trimmed();
  if (planId) return saas_.updateContentPlan(*planId, d.title, d.platform, d.contentType, d.goal, d.status);
  return saas_.createContentPlan(d.brandId, d.title, d.platform, d.contentType, d.source, d.goal, d.status);
}

}  // namespace orbilune::app::screens
