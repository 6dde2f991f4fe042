#pragma once
// The trend routes' wire records: the create and patch bodies and the
// distribution answer.

#include <cstdint>
#include <string>
#include <tuple>

#include "internal/service/workspace/trends/trend_rules.h"
#include "internal/service/workspace/trends/trend_service.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// PATCH /api/saas/workspaces/:workspaceId/trends/:trendId; a missing key
// reads as empty text or 0. No platform: a trend's platform never changes.
struct UpdateTrendItemRequest {
  std::string Source;
  std::string Keyword;
  std::string Title;
  std::string URL;
  int64_t HeatScore = 0;
  std::string Category;
  std::string Summary;
  std::string RiskLevel;
  std::string Status;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = UpdateTrendItemRequest;
    return std::tuple{json::field("source", &R::Source),       json::field("keyword", &R::Keyword),
                      json::field("title", &R::Title),         json::field("url", &R::URL),
                      json::field("heat_score", &R::HeatScore), json::field("category", &R::Category),
                      json::field("summary", &R::Summary),     json::field("risk_level", &R::RiskLevel),
                      json::field("status", &R::Status)};
  }
};

// POST /api/saas/workspaces/:workspaceId/trends
struct CreateTrendItemRequest : UpdateTrendItemRequest {
  std::string Platform;

  static constexpr auto fields() {
    return std::tuple_cat(std::tuple{platform::json::field("platform", &CreateTrendItemRequest::Platform)},
                          UpdateTrendItemRequest::fields());
  }
};

// GET /api/saas/workspaces/:workspaceId/trends/distribution: the
// distribution block and the feed's status block.
struct TrendDistributionResponse : service::workspace::trends::TrendDistribution {
  service::workspace::trends::TrendSourceStatus SourceStatus;

  static constexpr auto fields() {
    return std::tuple_cat(service::workspace::trends::TrendDistribution::fields(),
                          std::tuple{platform::json::field("source_status", &TrendDistributionResponse::SourceStatus)});
  }
};

}  // namespace orbilune::handler
