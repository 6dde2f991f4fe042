#pragma once
// The trend routes' wire records: the create and patch bodies, each the
// trend's own fields bound through the trend's table, and the distribution
// answer.

#include <tuple>

#include "internal/model/trend_item.h"
#include "internal/service/workspace/trends/trend_rules.h"
#include "internal/service/workspace/trends/trend_service.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/projection.h"

namespace orbilune::handler {

// POST /api/saas/workspaces/:workspaceId/trends: the trend's own fields but
// its capture time, which is the service's; a missing key reads as empty
// text or 0.
struct CreateTrendItemRequest : model::TrendItem {
  static constexpr auto fields() {
    return platform::json::without<model::TrendItem, "id", "workspace_id", "captured_at", "created_at",
                                   "updated_at">();
  }
};

// PATCH /api/saas/workspaces/:workspaceId/trends/:trendId: as the create
// body without the platform, which never changes.
struct UpdateTrendItemRequest : model::TrendItem {
  static constexpr auto fields() {
    return platform::json::without<model::TrendItem, "id", "workspace_id", "platform", "captured_at",
                                   "created_at", "updated_at">();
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
