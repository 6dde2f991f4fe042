#pragma once
// The delivery bootstrap: one form makes sure the workspace holds a brand, a
// content plan of that brand and a playbook of the names it gives, creating
// only what is missing (service/workspace/delivery_bootstrap.h). Any member
// of the workspace may use it.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class RecordStores;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSDeliveryHandler {
 public:
  SaaSDeliveryHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                      std::shared_ptr<const service::workspace::RecordStores> stores);

  // POST /api/saas/workspaces/:workspaceId/delivery-bootstrap: 201 {"data":
  // {"brand", "plan", "playbook"}} whether or not anything was created.
  platform::Result<void> BootstrapDelivery(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::RecordStores> stores_;
};

// Reachable by remote peers; not registered without the workspace services.
void registerSaaSDeliveryRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
