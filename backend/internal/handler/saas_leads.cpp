/*
 * Serves the lead routes along two paths. Listing and updating go straight to the generic record
 * family, which works on the lead store by the rules in LeadFamily. Creating passes through the
 * family with the lead service's method plugged in, and the reply draft goes to the service alone.
 * Access is chosen at registration, so the methods make no access check of their own.
 */
#include "internal/handler/saas_leads.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/record_family.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_leads_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/leads.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

class SaaSLeadsHandler {
 public:
  SaaSLeadsHandler(const repository::RecordStores& stores,
                   std::shared_ptr<const service::workspace::delivery::LeadService> leads);

  // /api/saas/workspaces/:workspaceId/leads and /leads/:leadId
  platform::Result<void> ListLeads(platform::http::Ctx& c) const;
  platform::Result<void> CreateLead(platform::http::Ctx& c) const;
  platform::Result<void> UpdateLead(platform::http::Ctx& c) const;
  // .../leads/generate-reply
  platform::Result<void> GenerateLeadReply(platform::http::Ctx& c) const;

 private:
  // Needed for the two operations that do more than read or write a lead record: create and
  // generateReply.
  std::shared_ptr<const service::workspace::delivery::LeadService> service_;
  // Takes its field rules, filters and error texts from LeadFamily, so a change to what a lead
  // accepts belongs there and not in this class.
  family::RecordFamilyRoutes<LeadFamily> leads_;
};

}  // namespace

SaaSLeadsHandler::SaaSLeadsHandler(const repository::RecordStores& stores,
                                   std::shared_ptr<const workspace::delivery::LeadService> leads)
    : service_(std::move(leads)), leads_(stores.of<model::Lead>()) {}

Result<void> SaaSLeadsHandler::ListLeads(http::Ctx& c) const { return leads_.list(c); }

Result<void> SaaSLeadsHandler::CreateLead(http::Ctx& c) const {
  // The family is given the service and a pointer to its create method, so creation runs through
  // the service instead of a plain store write.
  return leads_.answerCreate(c, *service_, &workspace::delivery::LeadService::create);
}

// The name must match the ":leadId" segment of the PATCH pattern registered below, or the family
// cannot find the id.
Result<void> SaaSLeadsHandler::UpdateLead(http::Ctx& c) const { return leads_.update(c, "leadId"); }

Result<void> SaaSLeadsHandler::GenerateLeadReply(http::Ctx& c) const {
  auto req = bindBody<GenerateLeadReplyRequest>(c, "handler.GenerateLeadReplyRequest");
  // A binding error is passed on as it stands, whereas a service error below first goes through
  // failure() to become an answer.
  if (!req) return platform::fail(req.error());
  auto reply = service_->generateReply(c.context(), workspaceIdOf(c), *req);
  if (!reply) return platform::fail(failure(reply.error()));
  return answerDataRecord(c, 200, *reply);
}

void registerSaaSLeadRoutes(http::Router& router, const Services& services) {
  // All three are needed: records and leads are used by the handler without a null test, and
  // workspaceAccess stands for the membership check.
  if (!services.workspaceAccess || !services.records || !services.leads) return;
  const auto h = std::make_shared<const SaaSLeadsHandler>(*services.records, services.leads);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "leads", &SaaSLeadsHandler::ListLeads);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "leads", &SaaSLeadsHandler::CreateLead);
  // The only one of the four added through addModelRoute, as it is the one whose work calls on the
  // model.
  addModelRoute(router, services, h, Access::member,
                "POST", "leads/generate-reply", &SaaSLeadsHandler::GenerateLeadReply);
  addWorkspaceRoute(router, services, h, Access::member, "PATCH", "leads/:leadId", &SaaSLeadsHandler::UpdateLead);
}

}  // namespace orbilune::handler
