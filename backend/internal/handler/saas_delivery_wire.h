#pragma once
// The delivery bootstrap's answer record.

#include <tuple>

#include "internal/model/brand.h"
#include "internal/model/content_plan.h"
#include "internal/model/playbook.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// The records the bootstrap found or made.
struct DeliveryBootstrapAnswer {
  model::Brand brand;
  model::ContentPlan plan;
  model::Playbook playbook;
  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("brand", &DeliveryBootstrapAnswer::brand),
                      json::field("plan", &DeliveryBootstrapAnswer::plan),
                      json::field("playbook", &DeliveryBootstrapAnswer::playbook)};
  }
};

}  // namespace orbilune::handler
