#pragma once
// The /teams routes: the dev teams of the shared list, the stored agents
// that belong to them, a task through a team's role pipeline and the team's
// run under way. Failures answer {"error": text}.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The eight routes, in route-table order; nothing when deps has no team service.
void registerDevTeamRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
