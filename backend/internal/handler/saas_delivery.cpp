/*
 * Sets up a workspace's brand, content plan and playbook from one request. The handler only binds
 * the body, calls bootstrapDelivery with the stores and the workspace id from the request, and
 * wraps the three resulting records in one answer; finding or creating them is left to that
 * function.
 */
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
  explicit SaaSDeliveryHandler(std::shared_ptr<const repository::RecordStores> stores);

  // POST /api/saas/workspaces/:workspaceId/delivery-bootstrap: 201 {"data":
  // {"brand", "plan", "playbook"}} whether or not anything was created.
  platform::Result<void> BootstrapDelivery(platform::http::Ctx& c) const;

 private:
  // Holds the whole set of stores, not one per type, because bootstrapDelivery takes the full set.
  // Must not be null, as it is dereferenced on each request.
  std::shared_ptr<const repository::RecordStores> stores_;
};

}  // namespace

SaaSDeliveryHandler::SaaSDeliveryHandler(std::shared_ptr<const repository::RecordStores> stores)
    : stores_(std::move(stores)) {}

Result<void> SaaSDeliveryHandler::BootstrapDelivery(http::Ctx& c) const {
  auto req = bindBody<workspace::delivery::DeliveryBootstrapRequest>(c, "handler.DeliveryBootstrapRequest");
  if (!req) return platform::fail(req.error());
  // The bound form is moved into the call, so req is spent afterwards.
  auto made = workspace::delivery::bootstrapDelivery(*stores_, c.context(), workspaceIdOf(c), std::move(*req));
  if (!made) return platform::fail(failure(made.error()));
  // The three records are moved out of the result into the answer, so made must not be used after
  // this.
  return answerDataRecord(c, 201,
                          DeliveryBootstrapAnswer{.brand = std::move(made->brand),
                                                  .plan = std::move(made->plan),
                                                  .playbook = std::move(made->playbook)});
}

void registerSaaSDeliveryRoutes(http::Router& router, const Services& services) {
  // Adds no route when access or the stores are absent, which also upholds the handler's need for
  // a non-null pointer.
  if (!services.workspaceAccess || !services.records) return;
  const auto h = std::make_shared<const SaaSDeliveryHandler>(services.records);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "delivery-bootstrap", &SaaSDeliveryHandler::BootstrapDelivery);
}

}  // namespace orbilune::handler
