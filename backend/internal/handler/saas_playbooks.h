#pragma once
// The workspace's playbooks and their runs, each listed, created and updated
// as one record family (record_family.h), and the execution of a playbook by
// the workspace's language model, stored as a completed run and counted as
// one "ai_execution" usage event. Any member of the workspace may use every
// route.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The playbook and playbook run routes, execution among them in the route
// table's order. All reachable by remote peers; none without the workspace
// services.
void registerSaaSPlaybookRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
