#pragma once
// The agency import routes under /api/agency-agents/: a bulk import of
// agents and teams from the request body or from a named file, the import
// status, and the team list's init, load and reset from the import file
// under the working directory. Their lines go to stderr as plain text.

#include <string>
#include <string_view>

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The import's log line of a body: at most its first 1 KiB, cut on a
// character boundary, and its length, so a large body never fills the log.
std::string requestBodyLogLine(std::string_view body);

// The six routes over services.agencyImport; none without it.
void registerAgencyAgentsImportRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
