#pragma once
// The workspace model-binding routes: any member sees the binding (the
// stored one, else the default), the gateway's administrators change it.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// Both routes, reachable by remote peers; none without the workspace services.
void registerSaaSModelBindingRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
