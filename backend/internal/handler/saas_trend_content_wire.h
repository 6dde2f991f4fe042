#pragma once
// The request records of the two trend-to-content routes.

#include <optional>
#include <string>
#include <tuple>

#include "pkg/platform/json/field.h"

namespace orbilune::handler {

struct TrendToPlanRequest {
  std::string BrandID;
  std::string ContentType;
  std::string Goal;
  std::optional<std::string> ScheduledAt;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = TrendToPlanRequest;
    return std::tuple{json::field("brand_id", &R::BrandID), json::field("content_type", &R::ContentType),
                      json::field("goal", &R::Goal), json::field("scheduled_at", &R::ScheduledAt)};
  }
};

struct GenerateTrendContentRequest {
  std::string BrandID;
  std::string AccountID;
  std::string ContentType;
  std::string Platform;
  std::string Direction;
  std::optional<std::string> ScheduledAt;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = GenerateTrendContentRequest;
    return std::tuple{json::field("brand_id", &R::BrandID),         json::field("account_id", &R::AccountID),
                      json::field("content_type", &R::ContentType), json::field("platform", &R::Platform),
                      json::field("direction", &R::Direction),      json::field("scheduled_at", &R::ScheduledAt)};
  }
};

}  // namespace orbilune::handler
