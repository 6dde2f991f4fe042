#pragma once
// GET /api/hotspots/query: the server's own hotspot feed for other servers.
// It takes no session; the trend_data block's API key admits the caller.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The query route, reachable by remote peers; none without its service.
void registerSaaSHotspotRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
