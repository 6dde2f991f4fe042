#pragma once
// Workflows over HTTP: definitions with their nodes and edges, the fixed
// catalogues of categories and node types, instances (runs) and project
// assignments. Records
// come back as they are (no {"data": ...}), lists as bare arrays; request
// checks fail with an APIError body, other failures with {"error": text}.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

void registerWorkflowRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
