#pragma once
// The workspace billing routes: the subscription beside the current
// period's usage and limits, and the change of plan, status or cycle. Any
// member of the workspace may use both.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class BillingService;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSBillingHandler {
 public:
  SaaSBillingHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                     std::shared_ptr<const service::workspace::BillingService> billing);

  // GET /api/saas/workspaces/:workspaceId/billing
  platform::Result<void> GetBillingSummary(platform::http::Ctx& c) const;
  // PATCH /api/saas/workspaces/:workspaceId/subscription
  platform::Result<void> UpdateSubscription(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::BillingService> billing_;
};

// Both routes, reachable by remote peers; none without the workspace services.
void registerSaaSBillingRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
