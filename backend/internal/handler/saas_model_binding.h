#pragma once
// The workspace model-binding routes: any member sees the binding (the
// stored one, else the default), the gateway's administrators change it.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class ModelBindingService;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSModelBindingHandler {
 public:
  SaaSModelBindingHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                          std::shared_ptr<const service::workspace::ModelBindingService> bindings);

  // GET /api/saas/workspaces/:workspaceId/model-binding
  platform::Result<void> GetWorkspaceModelBinding(platform::http::Ctx& c) const;
  // PATCH /api/saas/workspaces/:workspaceId/model-binding
  platform::Result<void> UpdateWorkspaceModelBinding(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::ModelBindingService> bindings_;
};

// Both routes, reachable by remote peers; none without the workspace services.
void registerSaaSModelBindingRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
