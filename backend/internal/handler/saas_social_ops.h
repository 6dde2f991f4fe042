#pragma once
// The social operations console's read-only views: the summary, the
// rule-based advice, the dependency download sources and the data desk. Any
// member of the workspace may use them; none reads a body or a query
// parameter.

#include <memory>

#include "internal/config/config.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class SocialOpsService;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSSocialOpsHandler {
 public:
  SaaSSocialOpsHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                       std::shared_ptr<const service::workspace::SocialOpsService> socialOps,
                       config::DownloadsConfig downloads);

  // GET /api/saas/workspaces/:workspaceId/social-ops/summary
  platform::Result<void> GetSocialOpsSummary(platform::http::Ctx& c) const;
  // GET /api/saas/workspaces/:workspaceId/social-ops/ai-advice
  platform::Result<void> GetAIAdvice(platform::http::Ctx& c) const;
  // GET /api/saas/workspaces/:workspaceId/social-ops/dependency-download-sources
  platform::Result<void> GetDependencyDownloadSources(platform::http::Ctx& c) const;
  // GET /api/saas/workspaces/:workspaceId/social-ops/data-desk
  platform::Result<void> GetSocialDataDesk(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::SocialOpsService> socialOps_;
  // As read at start-up.
  const config::DownloadsConfig downloads_;
};

// The four routes, reachable by remote peers; none without the workspace
// services.
void registerSaaSSocialOpsRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
