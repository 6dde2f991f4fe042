#pragma once
// The social operations console's read-only views: the summary, the
// rule-based advice, the dependency download sources and the data desk. Any
// member of the workspace may use them; none reads a body or a query
// parameter.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The summary and advice routes; the download sources and data desk routes
// (two calls: the video routes sit between them in the route table's order).
// All reachable by remote peers; none without the workspace services.
void registerSaaSSocialOpsRoutes(platform::http::Router& router, const Services& services);
void registerSaaSSocialDeskRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
