#pragma once
// The two routes at the root of the workspace tree: the caller's
// workspaces, and the creation of a new one with its owner membership,
// subscription and model binding. Both identify the caller by the bearer
// session and answer {"error": text} themselves.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class WorkspaceAccess;
class WorkspaceService;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSWorkspacesHandler {
 public:
  SaaSWorkspacesHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                        std::shared_ptr<const service::workspace::WorkspaceService> workspaces);

  // GET /api/saas/workspaces
  platform::Result<void> ListWorkspaces(platform::http::Ctx& c) const;
  // POST /api/saas/workspaces
  platform::Result<void> CreateWorkspace(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::WorkspaceService> workspaces_;
};

// Both routes, reachable by remote peers; none without the workspace services.
void registerSaaSWorkspacesRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
