#pragma once
// The workspace trend routes: the hand-entry list, create and patch, the
// heat distribution and the trend console. Any member of the workspace may
// use them.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class TrendService;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSTrendHandler {
 public:
  SaaSTrendHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                   std::shared_ptr<const service::workspace::TrendService> trends);

  // GET /api/saas/workspaces/:workspaceId/trends
  platform::Result<void> ListTrendItems(platform::http::Ctx& c) const;
  // POST /api/saas/workspaces/:workspaceId/trends
  platform::Result<void> CreateTrendItem(platform::http::Ctx& c) const;
  // GET /api/saas/workspaces/:workspaceId/trends/distribution
  platform::Result<void> GetTrendDistribution(platform::http::Ctx& c) const;
  // GET /api/saas/workspaces/:workspaceId/trends/console
  platform::Result<void> GetTrendConsole(platform::http::Ctx& c) const;
  // PATCH /api/saas/workspaces/:workspaceId/trends/:trendId
  platform::Result<void> UpdateTrendItem(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::TrendService> trends_;
};

// The five routes and the refresh, in route-table order, reachable by
// remote peers; none without the workspace services.
void registerSaaSTrendRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
