#pragma once
// POST /api/saas/workspaces/:workspaceId/trends/refresh: fills the
// workspace's trends from the cache, the hotspot feed or the simulator.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class TrendRefresher;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSTrendRefreshHandler {
 public:
  SaaSTrendRefreshHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                          std::shared_ptr<const service::workspace::TrendRefresher> refresher);

  // 200 with the cached rows, 201 with the rows created and updated.
  platform::Result<void> RefreshTrendItems(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::TrendRefresher> refresher_;
};

// The refresh route, reachable by remote peers; none without its service.
void addTrendRefreshRoute(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
