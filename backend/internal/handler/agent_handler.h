#pragma once
// The agent routes at the root of the router: list, create, read, edit and
// delete the agents of the database, give them skills and mark them online.
// They work on the repositories alone and never tell the in-memory agent
// registry, which reads the database at the next start.

#include <memory>
#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::repository {
class AgentRepository;
class AgentSkillRepository;
class SkillRepository;
class ProjectAgentRepository;
}  // namespace orbilune::repository
namespace orbilune::config {
struct AgentTemplatesConfig;
}

namespace orbilune::handler {

struct HandlerDeps;

class AgentHandler {
 public:
  AgentHandler(std::shared_ptr<repository::AgentRepository> agentRepo,
               std::shared_ptr<repository::AgentSkillRepository> agentSkillRepo,
               std::shared_ptr<repository::SkillRepository> skillRepo,
               std::shared_ptr<const config::AgentTemplatesConfig> templates,
               std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo);

  // GET /agents
  platform::Result<void> ListAgents(platform::http::Ctx& c) const;
  // POST /agents
  platform::Result<void> CreateAgent(platform::http::Ctx& c) const;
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
  std::shared_ptr<repository::AgentRepository> agentRepo_;
  std::shared_ptr<repository::AgentSkillRepository> agentSkillRepo_;
  std::shared_ptr<repository::SkillRepository> skillRepo_;
  std::shared_ptr<const config::AgentTemplatesConfig> templates_;
  std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo_;
};

std::shared_ptr<AgentHandler> NewAgentHandler(std::shared_ptr<repository::AgentRepository> agentRepo,
                                              std::shared_ptr<repository::AgentSkillRepository> agentSkillRepo,
                                              std::shared_ptr<repository::SkillRepository> skillRepo,
                                              std::shared_ptr<const config::AgentTemplatesConfig> templates,
                                              std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo);

// The seven routes of deps.agents; none without that handler.
void registerAgentRoutes(platform::http::Router& router, const HandlerDeps& deps);

}  // namespace orbilune::handler
