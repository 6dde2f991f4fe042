/*
 * Refreshes a workspace's trends on request and reports what was done. The body is decoded
 * leniently, the refresher does the work, and its result supplies both the status and the record
 * sent back. The route is a member route that is also marked as calling outward.
 */
#include "internal/handler/saas_trend_refresh.h"

#include <memory>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/route_pools.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/trends/trend_refresh.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

class SaaSTrendRefreshHandler {
 public:
  explicit SaaSTrendRefreshHandler(std::shared_ptr<const service::workspace::trends::TrendRefresher> refresher);

  // 200 with the cached rows, 201 with the rows created and updated.
  platform::Result<void> RefreshTrendItems(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::trends::TrendRefresher> refresher_;
};

}  // namespace

SaaSTrendRefreshHandler::SaaSTrendRefreshHandler(std::shared_ptr<const workspace::trends::TrendRefresher> refresher)
    : refresher_(std::move(refresher)) {}

Result<void> SaaSTrendRefreshHandler::RefreshTrendItems(http::Ctx& c) const {
  // Read field by field: a bad field never refuses the refresh.
  auto done = refresher_->refreshTrendItems(c.context(), workspaceIdOf(c),
                                            workspace::trends::decodeRefreshTrendsRequest(c.body()));
  if (!done) return platform::fail(failure(done.error()));
  // The whole result is the record in both cases, so a client reads the same shape whichever
  // status it gets.
  return answerDataRecord(c, done->CacheHit ? 200 : 201, *done);
}

void registerSaaSTrendRefreshRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.trendRefresh) return;
  const auto h = std::make_shared<const SaaSTrendRefreshHandler>(services.trendRefresh);
  // addWorkspaceRoute does not mark its route as calling outward, so callsOutward is applied to
  // the route it returns. Unlike addModelRoute this takes no model call slot, so a refresh does
  // not use up the workspace's share of model calls.
  callsOutward(addWorkspaceRoute(router, services, h, Access::member,
                                 "POST", "trends/refresh", &SaaSTrendRefreshHandler::RefreshTrendItems));
}

}  // namespace orbilune::handler
