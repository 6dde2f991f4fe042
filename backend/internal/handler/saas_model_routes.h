#pragma once
// The model-routes route: any member sees the route table in force and
// which routes serve a task type.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The route, reachable by remote peers; none without the workspace services.
void registerSaaSModelRouteRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
