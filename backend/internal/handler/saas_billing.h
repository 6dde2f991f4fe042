#pragma once
// The workspace billing routes: the subscription beside the current
// period's usage and limits, and the change of plan, status or cycle. Any
// member of the workspace may use both.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// Both routes, reachable by remote peers; none without the workspace services.
void registerSaaSBillingRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
