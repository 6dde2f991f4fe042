#pragma once
// Makes a new workspace ready for delivery work in one step: a brand, a
// content plan of that brand and a playbook, each found by its name when
// the workspace has one and created only when it is missing. Sent again, it
// finds what it made and creates nothing. The lead and offer fields of the
// form must be filled but are not stored.
//
// The three steps are not one transaction: when a later one fails, what the
// earlier ones inserted stays, and the next request finds and reuses it.
// Two overlapping identical requests may both insert; later ones reuse the
// newest.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/brand.h"
#include "internal/model/content_plan.h"
#include "internal/model/playbook.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::repository {
class RecordStores;
}

namespace orbilune::service::workspace::delivery {

struct DeliveryBootstrapRequest {
  std::string BrandName;
  std::string Platform;
  std::string BrandPositioning;
  std::string BrandAudience;
  std::string PlanTitle;
  std::string PlanPlatform;     // may stay empty
  std::string PlanContentType;  // empty: the column's "post"
  std::string PlanGoal;
  std::string PlaybookName;
  std::string PlaybookScenario;
  std::string PlaybookSteps;
  std::string LeadNickname;
  std::string LeadChannel;      // not used
  std::string LeadIntentLevel;  // not used
  std::string ServiceOffer;
  std::string LeadContext;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = DeliveryBootstrapRequest;
    return std::tuple{json::field("brand_name", &R::BrandName),
                      json::field("platform", &R::Platform),
                      json::field("brand_positioning", &R::BrandPositioning),
                      json::field("brand_audience", &R::BrandAudience),
                      json::field("plan_title", &R::PlanTitle),
                      json::field("plan_platform", &R::PlanPlatform),
                      json::field("plan_content_type", &R::PlanContentType),
                      json::field("plan_goal", &R::PlanGoal),
                      json::field("playbook_name", &R::PlaybookName),
                      json::field("playbook_scenario", &R::PlaybookScenario),
                      json::field("playbook_steps", &R::PlaybookSteps),
                      json::field("lead_nickname", &R::LeadNickname),
                      json::field("lead_channel", &R::LeadChannel),
                      json::field("lead_intent_level", &R::LeadIntentLevel),
                      json::field("service_offer", &R::ServiceOffer),
                      json::field("lead_context", &R::LeadContext)};
  }
};

// The records found or created, as stored.
struct DeliveryBootstrapResult {
  orbilune::model::Brand brand;
  orbilune::model::ContentPlan plan;
  orbilune::model::Playbook playbook;
};

// Trims the used fields, refuses when required ones are empty, then finds
// or creates the brand, the plan under that brand and the playbook (of any
// brand) in that order. A found record is returned unchanged. Errors: a
// BadInput refusal "missing required fields: a, b" naming them, or the
// storage's own.
platform::Result<DeliveryBootstrapResult> bootstrapDelivery(const repository::RecordStores& stores,
                                                            const platform::Context& ctx,
                                                            const std::string& workspaceID,
                                                            DeliveryBootstrapRequest req);

}  // namespace orbilune::service::workspace::delivery
