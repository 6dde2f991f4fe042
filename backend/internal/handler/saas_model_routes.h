#pragma once
// The model-routes route: any member sees the route table in force and
// which routes serve a task type.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class WorkspaceAccess;
class WorkspaceLLM;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSModelRoutesHandler {
 public:
  SaaSModelRoutesHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                         std::shared_ptr<const service::workspace::WorkspaceLLM> models);

  // GET /api/saas/workspaces/:workspaceId/model-routes[?task_type=...]
  platform::Result<void> GetModelRoutes(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::WorkspaceLLM> models_;
};

// The route, reachable by remote peers; none without the workspace services.
void registerSaaSModelRouteRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
