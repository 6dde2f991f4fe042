#include "internal/handler/saas_billing.h"

#include <memory>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_billing_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/access/billing_service.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;
using service::workspace::access::ErrWorkspaceNotFound;

namespace {

// A missing workspace answers 404, any other failure 500 with its text.
platform::Error failed(const platform::Error& err) {
  if (platform::is(err, ErrWorkspaceNotFound())) return refuse(404, ErrWorkspaceNotFound().message());
  return failure(err);
}

class SaaSBillingHandler {
 public:
  SaaSBillingHandler(std::shared_ptr<const service::workspace::access::WorkspaceAccess> access,
                     std::shared_ptr<const service::workspace::access::BillingService> billing);

  // GET /api/saas/workspaces/:workspaceId/billing
  platform::Result<void> GetBillingSummary(platform::http::Ctx& c) const;
  // PATCH /api/saas/workspaces/:workspaceId/subscription
  platform::Result<void> UpdateSubscription(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::access::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::access::BillingService> billing_;
};

}  // namespace

SaaSBillingHandler::SaaSBillingHandler(std::shared_ptr<const service::workspace::access::WorkspaceAccess> access,
                                       std::shared_ptr<const service::workspace::access::BillingService> billing)
    : access_(std::move(access)), billing_(std::move(billing)) {}

Result<void> SaaSBillingHandler::GetBillingSummary(http::Ctx& c) const {
  if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
  auto summary = billing_->billingSummary(c.context(), workspaceIdOf(c));
  if (!summary) return platform::fail(failed(summary.error()));
  return answerDataRecord(c, 200,
                          BillingSummaryResponse{.subscription = std::move(summary->subscription),
                                                 .usage = std::move(summary->usage),
                                                 .limits = std::move(summary->limits)});
}

Result<void> SaaSBillingHandler::UpdateSubscription(http::Ctx& c) const {
  if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
  auto req = bindBody<UpdateSubscriptionRequest>(c, "handler.UpdateSubscriptionRequest");
  if (!req) return platform::fail(req.error());
  auto saved = billing_->updateSubscription(
      c.context(), workspaceIdOf(c),
      {.plan = std::move(req->Plan), .status = std::move(req->Status), .billingCycle = std::move(req->BillingCycle)});
  if (!saved) return platform::fail(failed(saved.error()));
  return answerDataRecord(c, 200, *saved);
}

void registerSaaSBillingRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.billing) return;
  const auto h = std::make_shared<const SaaSBillingHandler>(services.workspaceAccess, services.billing);
  addWorkspaceRoute(router, h, "GET", "billing", &SaaSBillingHandler::GetBillingSummary);
  addWorkspaceRoute(router, h, "PATCH", "subscription", &SaaSBillingHandler::UpdateSubscription);
}

}  // namespace orbilune::handler
