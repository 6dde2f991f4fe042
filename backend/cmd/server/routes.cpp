#include "cmd/server/routes.h"

#include "internal/handler/agency_agents_import_handler.h"
#include "internal/handler/agent_handler.h"
#include "internal/handler/artifact.h"
#include "internal/handler/audit.h"
#include "internal/handler/coordinator_soul.h"
#include "internal/handler/dev_team.h"
#include "internal/handler/experience.h"
#include "internal/handler/experience_lib.h"
#include "internal/handler/health.h"
#include "internal/handler/llm_config.h"
#include "internal/handler/market.h"
#include "internal/handler/workflow_handler.h"
#include "pkg/websocket/server.h"

namespace orbilune::server {

// Routes that a remote peer may reach declare it themselves
// (Route::allowRemotePeers): GET /api/hotspots/query, the sign-in routes
// under /api/saas/auth/ and the workspace routes under
// /api/saas/workspaces/:workspaceId.
void registerRoutes(platform::http::Router& router, const handler::HandlerDeps& deps) {
  handler::registerHealthRoutes(router);
  // The hub answers GET /ws; an upgrade never reaches this handler, the
  // server hands it to the hub's own handshake.
  if (deps.hub) router.add("GET", "/ws", deps.hub->Handle()).checksOwnOrigin();
  handler::registerAgentRoutes(router, deps);
  handler::registerAgencyAgentsImportRoutes(router, deps);
  handler::registerDevTeamRoutes(router, deps);
  handler::registerAuditRoutes(router, deps);
  if (deps.memoryStore) handler::registerExperienceRoutes(router, deps);
  handler::registerExperienceLibRoutes(router, deps);
  handler::registerArtifactRoutes(router, deps);
  handler::registerMarketRoutes(router, deps);
  handler::registerCoordinatorSoulRoutes(router, deps);
  handler::registerWorkflowRoutes(router, deps);
  handler::registerLLMConfigRoutes(router, deps);
}

}  // namespace orbilune::server
