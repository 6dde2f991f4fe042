#pragma once
// The content plans' flow: loads the workspace's brands and all its plans
// together (a failure of either keeps both lists as they were; only the
// newest load may set them or the error) and saves a plan.

#include <QString>

#include <optional>
#include <vector>

#include "app/models/brand_item.h"
#include "app/models/content_plan_item.h"
#include "app/screens/workbench_load.h"
#include "app/screens/workbench_logic.h"
#include "app/services/saas_service.h"

namespace orbilune::app::screens {

struct ContentPlansState {
  std::vector<models::ContentPlanItem> plans;
  std::vector<models::BrandItem> brands;
  bool loading = true;
  bool failed = false;
  QString error;
  bool everLoaded = false;
  bool settled = false;

  ListBody body() const { return listBody(loading, failed, plans.empty(), everLoaded); }
  bool operator==(const ContentPlansState&) const = default;
};

class ContentPlansController : public WorkbenchLoadController<ContentPlansState> {
  Q_OBJECT
 public:
  explicit ContentPlansController(services::SaaSService& saas, QObject* parent = nullptr);

  void load();
  // A new plan under the draft's brand, or the plan of that id changed:
  // an update carries no brand and no source.
  services::SaaSCall<models::ContentPlanItem> save(const std::optional<QString>& planId, const PlanDraft& draft);

 private:
  services::SaaSService& saas_;
};

}  // namespace orbilune::app::screens
