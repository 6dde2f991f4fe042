#include "internal/handler/saas_delivery.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_delivery_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/delivery_bootstrap.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

class SaaSDeliveryHandler {
 public:
  SaaSDeliveryHandler(std::shared_ptr<const service::workspace::access::WorkspaceAccess> access,
                      std::shared_ptr<const repository::RecordStores> stores);

  // POST /api/saas/workspaces/:workspaceId/delivery-bootstrap: 201 {"data":
  // {"brand", "plan", "playbook"}} whether or not anything was created.
  platform::Result<void> BootstrapDelivery(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::access::WorkspaceAccess> access_;
  std::shared_ptr<const repository::RecordStores> stores_;
};

}  // namespace

SaaSDeliveryHandler::SaaSDeliveryHandler(std::shared_ptr<const workspace::access::WorkspaceAccess> access,
                                         std::shared_ptr<const repository::RecordStores> stores)
    : access_(std::move(access)), stores_(std::move(stores)) {}

Result<void> SaaSDeliveryHandler::BootstrapDelivery(http::Ctx& c) const {
  if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
  auto req = bindBody<workspace::delivery::DeliveryBootstrapRequest>(c, "handler.DeliveryBootstrapRequest");
  if (!req) return platform::fail(req.error());
  auto made = workspace::delivery::bootstrapDelivery(*stores_, c.context(), workspaceIdOf(c), std::move(*req));
  if (!made) {
    const std::string& text = made.error().message();
    return platform::fail(refuse(text.starts_with(workspace::delivery::kMissingRequiredFields) ? 400 : 500, text));
  }
  return answerDataRecord(c, 201,
                          DeliveryBootstrapAnswer{.brand = std::move(made->brand),
                                                  .plan = std::move(made->plan),
                                                  .playbook = std::move(made->playbook)});
}

void registerSaaSDeliveryRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.records) return;
  const auto h = std::make_shared<const SaaSDeliveryHandler>(services.workspaceAccess, services.records);
  addWorkspaceRoute(router, h, "POST", "delivery-bootstrap", &SaaSDeliveryHandler::BootstrapDelivery);
}

}  // namespace orbilune::handler
