#pragma once
// The billing routes' wire records: the billing summary and the body of a
// subscription change.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "internal/model/subscription.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// GET /api/saas/workspaces/:workspaceId/billing
struct BillingSummaryResponse {
  model::Subscription subscription;
  std::map<std::string, int64_t> usage;
  std::map<std::string, int64_t> limits;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("subscription", &BillingSummaryResponse::subscription),
                      json::field("usage", &BillingSummaryResponse::usage),
                      json::field("limits", &BillingSummaryResponse::limits)};
  }
};

// PATCH /api/saas/workspaces/:workspaceId/subscription; an empty or missing
// value leaves the field as it is.
struct UpdateSubscriptionRequest {
  std::string Plan;
  std::string Status;
  std::string BillingCycle;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("plan", &UpdateSubscriptionRequest::Plan),
                      json::field("status", &UpdateSubscriptionRequest::Status),
                      json::field("billing_cycle", &UpdateSubscriptionRequest::BillingCycle)};
  }
};

}  // namespace orbilune::handler
