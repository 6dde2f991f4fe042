#pragma once
// A workspace's agent services: service offerings performed by its agent
// roles, the orders taken in against them (queued, assigned to an external
// agent, completed by executing them), the external agents that orders can
// be handed to, and the fixed catalog of this interface. Any member of the
// workspace may use every route.
//
// Executing an order first offers it to its external agent; when there is
// none, or it may not be called, or the call fails in any way, the
// workspace's model writes the deliverable ("copywriting"). The order is
// then completed and one "ai_execution" usage event recorded.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The eleven routes in the route table's order, reachable by remote peers;
// none without the workspace services and the external agent client.
void registerSaaSAgentServiceRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
