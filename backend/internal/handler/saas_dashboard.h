#pragma once
// The delivery dashboard and the content metrics of a workspace: the
// dashboard's counts, readiness and export evidence, the readings of content
// assets (listed and added) and their totals. Any member of the workspace
// may use every route.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The dashboard route; the three metrics routes (two calls, for the route
// table's order). Reachable by remote peers; none without the workspace
// services.
void registerSaaSDashboardRoutes(platform::http::Router& router, const Services& services);
void registerSaaSContentMetricRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
