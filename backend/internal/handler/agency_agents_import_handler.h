#pragma once
// The agency import routes under /api/agency-agents/: a bulk import of
// agents and teams from the request body or from a named file, the import
// status, and the team list's init, load and reset from the import file
// under the working directory. Their lines go to stderr as plain text.

#include <memory>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service {
class AgencyAgentsImporter;
}

namespace orbilune::handler {

struct Services;

// The import's log line of a body: at most its first 1 KiB, cut on a
// character boundary, and its length, so a large body never fills the log.
std::string requestBodyLogLine(std::string_view body);

class AgencyAgentsImportHandler {
 public:
  explicit AgencyAgentsImportHandler(std::shared_ptr<const service::AgencyAgentsImporter> importer);

  // POST /api/agency-agents/import: the raw body, whatever its content type.
  platform::Result<void> ImportAgencyAgents(platform::http::Ctx& c) const;
  // POST /api/agency-agents/import-file {"file_path"}: the file's action never applies.
  platform::Result<void> ImportFromFile(platform::http::Ctx& c) const;
  // GET /api/agency-agents/status
  platform::Result<void> GetImportStatus(platform::http::Ctx& c) const;
  // POST /api/agency-agents/init-teams {"teams"}
  platform::Result<void> InitTeams(platform::http::Ctx& c) const;
  // GET /api/agency-agents/load-teams
  platform::Result<void> LoadTeamsFromFile(platform::http::Ctx& c) const;
  // POST /api/agency-agents/reset-teams
  platform::Result<void> ResetTeamsFromFile(platform::http::Ctx& c) const;

 private:
  // The import of one request text, with the fault guard around it.
  platform::Result<void> runImport(platform::http::Ctx& c, const std::string& body) const;
  platform::Result<void> importBody(platform::http::Ctx& c, const std::string& body) const;

  std::shared_ptr<const service::AgencyAgentsImporter> importer_;
};

// The six routes over services.agencyImport; none without it.
void registerAgencyAgentsImportRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
