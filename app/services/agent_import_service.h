#pragma once
// The server's agent import routes at /api/agency-agents: the status the
// import page asks for on start and the one-request import.

#include <QList>

#include <variant>

#include "app/core/pending.h"
#include "app/models/imported_agent.h"
#include "app/services/api_error.h"

namespace orbilune::app::services {

class ApiService;

using ImportCall = core::Pending<std::monostate, ApiError>;

class AgentImportService {
 public:
  explicit AgentImportService(ApiService& api) : api_(api) {}

  // GET /api/agency-agents/status; the reply is not read.
  ImportCall status();
  // POST /api/agency-agents/import with action "import" and the agents in
  // the order given; any success counts.
  ImportCall importAgents(const QList<models::ImportedAgent>& agents);

 private:
  ApiService& api_;
};

}  // namespace orbilune::app::services
