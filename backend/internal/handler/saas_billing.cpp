/*
 * Serves a workspace's billing summary and its subscription change by passing the workspace id
 * from the route to the billing service. The handlers do no membership check of their own: that is
 * asked for at registration, through Access::member. Service errors go through failure(), and
 * successes are answered with 200.
 */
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

namespace {

// Holds nothing but the service pointer, so one const instance can be shared by both routes.
class SaaSBillingHandler {
 public:
  explicit SaaSBillingHandler(std::shared_ptr<const service::workspace::access::BillingService> billing);

  // GET /api/saas/workspaces/:workspaceId/billing
  platform::Result<void> GetBillingSummary(platform::http::Ctx& c) const;
  // PATCH /api/saas/workspaces/:workspaceId/subscription
  platform::Result<void> UpdateSubscription(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::access::BillingService> billing_;
};

}  // namespace

SaaSBillingHandler::SaaSBillingHandler(std::shared_ptr<const service::workspace::access::BillingService> billing)
    : billing_(std::move(billing)) {}

Result<void> SaaSBillingHandler::GetBillingSummary(http::Ctx& c) const {
  auto summary = billing_->billingSummary(c.context(), workspaceIdOf(c));
  if (!summary) return platform::fail(failure(summary.error()));
  // The summary is local and not used again, so its record and both maps are moved rather than
  // copied.
  return answerDataRecord(c, 200,
                          BillingSummaryResponse{.subscription = std::move(summary->subscription),
                                                 .usage = std::move(summary->usage),
                                                 .limits = std::move(summary->limits)});
}

Result<void> SaaSBillingHandler::UpdateSubscription(http::Ctx& c) const {
  // A body that cannot be bound ends the request here, before the service is called.
  auto req = bindBody<UpdateSubscriptionRequest>(c, "handler.UpdateSubscriptionRequest");
  if (!req) return platform::fail(req.error());
  // Values are passed on unchecked, empty ones included. A body with only a plan reaches the
  // service with an empty status and billing cycle, which stand for no change.
  auto saved = billing_->updateSubscription(
      c.context(), workspaceIdOf(c),
      {.plan = std::move(req->Plan), .status = std::move(req->Status), .billingCycle = std::move(req->BillingCycle)});
  if (!saved) return platform::fail(failure(saved.error()));
  // The answer is the subscription the service returned, not an echo of the request, so fields the
  // client left out are in it as well.
  return answerDataRecord(c, 200, *saved);
}

void registerSaaSBillingRoutes(http::Router& router, const Services& services) {
  // The handler never takes workspaceAccess, yet it is required here because both routes are open
  // to members only.
  if (!services.workspaceAccess || !services.billing) return;
  const auto h = std::make_shared<const SaaSBillingHandler>(services.billing);
  // The path is given relative to the workspace: "billing" becomes
  // /api/saas/workspaces/:workspaceId/billing, which is where workspaceIdOf finds its id.
  addWorkspaceRoute(router, services, h, Access::member, "GET", "billing", &SaaSBillingHandler::GetBillingSummary);
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "subscription", &SaaSBillingHandler::UpdateSubscription);
}

}  // namespace orbilune::handler
