#include "internal/handler/saas_delivery.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/delivery_bootstrap.h"
#include "internal/service/workspace/record_family.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

class SaaSDeliveryHandler {
 public:
  explicit SaaSDeliveryHandler(std::shared_ptr<const service::workspace::RecordStores> stores);

  // POST /api/saas/workspaces/:workspaceId/delivery-bootstrap: 201 {"data":
  // {"brand", "plan", "playbook"}} whether or not anything was created.
  platform::Result<void> BootstrapDelivery(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::RecordStores> stores_;
};

}  // namespace

SaaSDeliveryHandler::SaaSDeliveryHandler(std::shared_ptr<const workspace::RecordStores> stores)
    : stores_(std::move(stores)) {}

Result<void> SaaSDeliveryHandler::BootstrapDelivery(http::Ctx& c) const {
  auto req = bindBody<workspace::DeliveryBootstrapRequest>(c, "handler.DeliveryBootstrapRequest");
  if (!req) return platform::fail(req.error());
  auto made = workspace::bootstrapDelivery(*stores_, c.context(), workspaceIdOf(c), std::move(*req));
  if (!made) return platform::fail(failure(made.error()));
  std::string json = R"({"brand":)";
  auto grown = platform::json::appendRecord(std::move(json), made->brand);
  if (grown) {
    *grown += R"(,"plan":)";
    grown = platform::json::appendRecord(std::move(*grown), made->plan);
  }
  if (grown) {
    *grown += R"(,"playbook":)";
    grown = platform::json::appendRecord(std::move(*grown), made->playbook);
  }
  if (!grown) return platform::fail(grown.error());
  *grown += '}';
  return answerData(c, 201, *grown);
}

void registerSaaSDeliveryRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.records) return;
  const auto h = std::make_shared<const SaaSDeliveryHandler>(services.records);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "delivery-bootstrap", &SaaSDeliveryHandler::BootstrapDelivery);
}

}  // namespace orbilune::handler
