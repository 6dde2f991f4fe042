#include "cmd/server/routes.h"

namespace orbilune::server {

// Routes that a remote peer may reach declare it themselves
// (Route::allowRemotePeers): GET /api/hotspots/query, the sign-in routes
// under /api/saas/auth/ and the workspace routes under
// /api/saas/workspaces/:workspaceId.
void registerRoutes(platform::http::Router&, const handler::HandlerDeps&) {}

}  // namespace orbilune::server
