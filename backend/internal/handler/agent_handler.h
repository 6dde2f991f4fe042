#pragma once
// The agent routes at the root of the router: list, create, read, edit and
// delete the agents of the database, give them skills and mark them online,
// and the agent templates loaded at start-up, all through the agent service.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The eight agent routes over services.agents; none without it.
void registerAgentRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
