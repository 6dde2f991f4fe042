#pragma once
// The request records of the two trend-to-content routes: the service's
// requests, bound through their own tables.

#include "internal/service/workspace/delivery/trend_content.h"

namespace orbilune::handler {

// POST trends/:trendId/create-plan
using TrendToPlanRequest = service::workspace::delivery::TrendPlanRequest;

// POST trends/:trendId/generate-content
using GenerateTrendContentRequest = service::workspace::delivery::TrendContentRequest;

}  // namespace orbilune::handler
