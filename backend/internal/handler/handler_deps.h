#pragma once
// What handlers are built from: the components the wiring made and the
// loaded configuration. Both outlive the router, so handlers may keep
// references to them.

#include <memory>

#include "internal/config/config.h"
#include "internal/repository/repositories.h"
#include "pkg/platform/logger.h"

namespace orbilune::websocket {
class Server;
}
namespace orbilune::service::devteam {
class DevTeamService;
}  // namespace orbilune::service::devteam
namespace orbilune::service::experience {
class MemoryStore;
}  // namespace orbilune::service::experience

namespace orbilune::handler {

class ArtifactHandler;
class AuditHandler;
class CoordinatorSoulHandler;
class LLMConfigHandler;
class AgentHandler;
class AgencyAgentsImportHandler;
class MarketHandler;
class WorkflowHandler;

struct HandlerDeps {
  const config::Config& config;
  repository::Repositories repositories;
  platform::Logger logger;
  // The WebSocket hub that serves /ws.
  std::shared_ptr<websocket::Server> hub;
  // The dev teams at run time, over the one shared team list.
  std::shared_ptr<service::devteam::DevTeamService> devTeams;
  // The language-model settings and the sandbox directory at run time.
  std::shared_ptr<LLMConfigHandler> llmConfig;
  // Searches the experience items; over repositories.experiences.
  std::shared_ptr<service::experience::MemoryStore> memoryStore;
  // The handlers the wiring built; a route family without its handler is left out.
  std::shared_ptr<AgentHandler> agents;
  std::shared_ptr<AgencyAgentsImportHandler> agencyImport;
  std::shared_ptr<AuditHandler> audit;
  std::shared_ptr<ArtifactHandler> artifacts;
  std::shared_ptr<MarketHandler> market;
  std::shared_ptr<CoordinatorSoulHandler> coordinatorSoul;
  std::shared_ptr<WorkflowHandler> workflows;
};

}  // namespace orbilune::handler
