#pragma once
// The workspace's content records and the agents that work on them: brands,
// content plans, content assets, agent roles and persona profiles, each
// listed, created and updated as one record family (record_family.h). Any
// member of the workspace may use every route; creating a plan records one
// "content_plan" usage event.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The brand, content plan and content asset routes; the agent role routes;
// the persona profile routes (three calls, for the route table's order). All
// reachable by remote peers; none without the workspace services.
void registerSaaSContentRoutes(platform::http::Router& router, const Services& services);
void registerSaaSAgentRoleRoutes(platform::http::Router& router, const Services& services);
void registerSaaSPersonaProfileRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
