#pragma once
// The two routes at the root of the workspace tree: the caller's
// workspaces, and the creation of a new one with its owner membership,
// subscription and model binding. Both identify the caller by the bearer
// session and answer {"error": text} themselves.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// Both routes, reachable by remote peers; none without the workspace services.
void registerSaaSWorkspacesRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
