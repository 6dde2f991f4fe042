#pragma once
// POST /api/saas/workspaces/:workspaceId/trends/refresh: fills the
// workspace's trends from the cache, the hotspot feed or the simulator.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The refresh route, reachable by remote peers; none without its service.
void registerSaaSTrendRefreshRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
