#pragma once
// A project's agents at /projects/:projectId/agents, through the project
// agent service. No sign-in; loopback peers only, as every root route.

#include "pkg/platform/http/router.h"

namespace orbilune::handler {

struct Services;

// GET /projects/:projectId/agents: {"agents": [...]}, in the store's order.
// POST /projects/:projectId/agents: one agent, or a dev team's members.
// DELETE /projects/:projectId/agents/:agentId: the pair only.
// Over services.projectAgents; none without it.
void registerProjectAgentRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
