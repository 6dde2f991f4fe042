#pragma once
// The agent routes at the root of the router: list, create, read, edit and
// delete the agents of the database, give them skills and mark them online,
// and the agent templates loaded at start-up, all through the agent service.

#include <memory>

#include "internal/handler/kept_answer.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::agents {
class AgentService;
}

namespace orbilune::handler {

struct Services;

class AgentHandler {
 public:
  // The list answer is kept while dataVersion stands still (without one,
  // it is read each time).
  explicit AgentHandler(std::shared_ptr<const service::agents::AgentService> agents, DataVersion dataVersion = {});

  // GET /agents
  platform::Result<void> ListAgents(platform::http::Ctx& c) const;
  // POST /agents
  platform::Result<void> CreateAgent(platform::http::Ctx& c) const;
  // GET /agents/templates
  platform::Result<void> ListTemplates(platform::http::Ctx& c) const;
  // GET /agents/:id
  platform::Result<void> GetAgent(platform::http::Ctx& c) const;
  // PUT /agents/:id
  platform::Result<void> UpdateAgent(platform::http::Ctx& c) const;
  // DELETE /agents/:id
  platform::Result<void> DeleteAgent(platform::http::Ctx& c) const;
  // POST /agents/:id/heartbeat
  platform::Result<void> AgentHeartbeat(platform::http::Ctx& c) const;
  // POST /agents/:id/start
  platform::Result<void> StartAgent(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::agents::AgentService> agents_;
  KeptAnswer list_;
};

// The eight agent routes over services.agents; none without it.
void registerAgentRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
