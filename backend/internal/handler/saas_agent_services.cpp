/*
 * Answers the workspace routes for service offerings, the orders placed on them, external agents
 * and the protocol catalog. External agents run wholly on the generic record family routes.
 * Offerings use the same family's binding and field rules but are stored by hand, because a role
 * check has to come between them. Orders are left to their service, with only the request and
 * answer handled here, and the catalog is built from fixed text. Handlers take the workspace id
 * from the path and do not check the caller themselves, so they rely on being registered through
 * the workspace route helpers.
 */
#include "internal/handler/saas_agent_services.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/record_family.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_agent_services_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/model/agent_role.h"
#include "internal/model/agent_service_offering.h"
#include "internal/model/external_agent.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/agent_service_orders.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

using OfferingFamily = AgentServiceOfferingFamily;
using workspace::delivery::kAgentRoleNotFound;
using workspace::delivery::kOfferingNotFound;

// Builds one catalog entry. Status is the same for each entry, so a capability that needs another
// one would need a further parameter.
AgentProtocolCapability capability(std::string key, std::string name, std::string description,
                                   std::vector<std::string> endpoints) {
  return {.Key = std::move(key),
          .Name = std::move(name),
          .Description = std::move(description),
          .Status = "available",
          .Endpoints = std::move(endpoints)};
}

// Holds the stores and the order service and has const methods only, so a single shared instance
// can serve all the routes.
class SaaSAgentServicesHandler {
 public:
  SaaSAgentServicesHandler(const repository::RecordStores& stores,
                           std::shared_ptr<const service::workspace::delivery::AgentServiceOrders> orders);

  // /api/saas/workspaces/:workspaceId/agent-offerings and /agent-offerings/:offeringId
  platform::Result<void> ListAgentServiceOfferings(platform::http::Ctx& c) const;
  platform::Result<void> CreateAgentServiceOffering(platform::http::Ctx& c) const;
  platform::Result<void> UpdateAgentServiceOffering(platform::http::Ctx& c) const;
  // .../agent-service-orders and /agent-service-orders/:orderId/{assign,execute}
  platform::Result<void> ListAgentServiceOrders(platform::http::Ctx& c) const;
  platform::Result<void> CreateAgentServiceOrder(platform::http::Ctx& c) const;
  platform::Result<void> AssignAgentServiceOrder(platform::http::Ctx& c) const;
  platform::Result<void> ExecuteAgentServiceOrder(platform::http::Ctx& c) const;
  // .../agent-protocol
  platform::Result<void> GetAgentProtocolCatalog(platform::http::Ctx& c) const;
  // .../external-agents and /external-agents/:externalAgentId
  platform::Result<void> ListExternalAgents(platform::http::Ctx& c) const;
  platform::Result<void> CreateExternalAgent(platform::http::Ctx& c) const;
  platform::Result<void> UpdateExternalAgent(platform::http::Ctx& c) const;

 private:
  // Refused with 404 "agent role not found" unless the workspace has the role.
  platform::Result<void> requireRole(const platform::http::Ctx& c, const std::string& roleID) const;

  std::shared_ptr<const service::workspace::delivery::AgentServiceOrders> orders_;
  // Creating or changing an external agent needs no check beyond the family's own rules, so the
  // generic routes are enough.
  family::RecordFamilyRoutes<ExternalAgentFamily> externalAgents_;
  // A plain store instead of RecordFamilyRoutes, whose create and update have no place for a role
  // lookup between binding and saving.
  repository::WorkspaceRecords<model::AgentServiceOffering> offerings_;
  // Read only by requireRole; no role is written here.
  repository::WorkspaceRecords<model::AgentRole> roles_;
};

}  // namespace

// Builds the catalog anew on each call. The endpoints are plain text relative to the workspace's
// path, with no link to the route registration, so renaming a route means editing its entry here
// as well.
AgentProtocolCatalogResponse agentProtocolCatalog() {
  return {.Version = "0.1",
          .Positioning = "OrbiLune Agent Labor Protocol packages roles, personas, offerings, orders, and delivery "
                         "outputs into a stable service contract.",
          .Capabilities = {
              capability("roles", "Agent Roles",
                         "Define scoped execution roles for research, planning, content creation, review, comments, "
                         "and analytics.",
                         {"GET /agent-roles", "POST /agent-roles", "PATCH /agent-roles/:roleId"}),
              capability("personas", "Persona Profiles",
                         "Store reusable persona and voice profiles that can be attached to different agents or "
                         "brands.",
                         {"GET /persona-profiles", "POST /persona-profiles"}),
              capability("offerings", "Service Offerings",
                         "Package repeatable service scopes, deliverables, and pricing rules for agent-led execution.",
                         {"GET /agent-offerings", "POST /agent-offerings", "PATCH /agent-offerings/:offeringId"}),
              capability("orders", "Service Orders",
                         "Track task intake, assignment, execution, and delivery across human review and agent "
                         "workflows.",
                         {"GET /agent-service-orders", "POST /agent-service-orders",
                          "POST /agent-service-orders/:orderId/assign", "POST /agent-service-orders/:orderId/execute"}),
              capability("external_agents", "External Agents",
                         "Register external agent endpoints and define capability ranges for cross-system execution.",
                         {"GET /external-agents", "POST /external-agents"}),
          }};
}

// The stores argument is used only during construction, to take one typed store per record kind;
// the reference itself is not kept.
SaaSAgentServicesHandler::SaaSAgentServicesHandler(
    const repository::RecordStores& stores, std::shared_ptr<const workspace::delivery::AgentServiceOrders> orders)
    : orders_(std::move(orders)),
      externalAgents_(stores.of<model::ExternalAgent>()),
      offerings_(stores.of<model::AgentServiceOffering>()),
      roles_(stores.of<model::AgentRole>()) {}

Result<void> SaaSAgentServicesHandler::requireRole(const http::Ctx& c, const std::string& roleID) const {
  // Any failure of the lookup, not only a miss, is the missing role.
  auto role = roles_.find(c.context(), workspaceIdOf(c), roleID);
  // The lookup gives a result that holds an optional, so the order of the tests matters: a failed
  // result has no optional to look into. An empty optional means this workspace has no such role,
  // even if another one does.
  if (!role || !*role) return platform::fail(refuse(404, std::string(kAgentRoleNotFound)));
  return {};
}

// --- Offerings ---------------------------------------------------------------

Result<void> SaaSAgentServicesHandler::ListAgentServiceOfferings(http::Ctx& c) const {
  auto rows = offerings_.list(c.context(), workspaceIdOf(c));
  if (!rows) return platform::fail(failure(rows.error()));
  return answerDataList(c, 200, *rows);
}

// Follows the order of the generic create, with the role lookup added: bind, required fields,
// role, create rules, store. A body lacking a required field is thus refused with 400 before any
// storage is read.
Result<void> SaaSAgentServicesHandler::CreateAgentServiceOffering(http::Ctx& c) const {
  auto req = family::bindRequest<OfferingFamily, AgentServiceOfferingRequest>(c, "Create");
  if (!req) return platform::fail(req.error());
  if (!family::hasRequired(*req, OfferingFamily::required())) {
    return platform::fail(refuse(400, std::string(OfferingFamily::kTexts.required)));
  }
  if (auto ok = requireRole(c, req->RoleID); !ok) return ok;
  model::AgentServiceOffering rec{};
  // The rules write into a local record, so a rule that fails returns before anything has been
  // stored.
  if (auto ok = family::applyRules(*req, rec, OfferingFamily::create()); !ok) return ok;
  auto stored = offerings_.create(c.context(), workspaceIdOf(c), std::move(rec));
  if (!stored) return platform::fail(failure(stored.error()));
  return answerDataRecord(c, 201, *stored);
}

// Works like the generic update, but with this order fixed in the code: the family's order option
// is not consulted, so changing it would have no effect here.
Result<void> SaaSAgentServicesHandler::UpdateAgentServiceOffering(http::Ctx& c) const {
  // The body is read before the offering is looked up.
  auto req = family::bindRequest<OfferingFamily, AgentServiceOfferingRequest>(c, "Update");
  if (!req) return platform::fail(req.error());
  // The parameter name must match the one in the route pattern registered below.
  auto found = offerings_.find(c.context(), workspaceIdOf(c), std::string(c.param("offeringId")));
  if (!found) return platform::fail(failure(found.error()));
  if (!*found) return platform::fail(refuse(404, std::string(kOfferingNotFound)));
  // Only a role sent in this request is looked up. With an empty RoleID the lookup is skipped, and
  // the role already on the offering is not checked again.
  if (!req->RoleID.empty()) {
    if (auto ok = requireRole(c, req->RoleID); !ok) return ok;
  }
  // One star opens the result and the other the optional; both were tested above. The record is
  // moved out because found is not used again.
  model::AgentServiceOffering rec = std::move(**found);
  if (auto ok = family::applyRules(*req, rec, OfferingFamily::update()); !ok) return ok;
  // The record is written back whole, so fields that no rule touched return with the values read
  // above.
  auto saved = offerings_.save(c.context(), std::move(rec));
  if (!saved) return platform::fail(failure(saved.error()));
  return answerDataRecord(c, 200, *saved);
}

// --- Orders ------------------------------------------------------------------

Result<void> SaaSAgentServicesHandler::ListAgentServiceOrders(http::Ctx& c) const {
  auto rows = orders_->list(c.context(), workspaceIdOf(c));
  if (!rows) return platform::fail(failure(rows.error()));
  return answerDataList(c, 200, *rows);
}

Result<void> SaaSAgentServicesHandler::CreateAgentServiceOrder(http::Ctx& c) const {
  auto req = bindBody<CreateAgentServiceOrderRequest>(c, "handler.CreateAgentServiceOrderRequest");
  if (!req) return platform::fail(req.error());
  // The bound request goes to the service whole. No field is checked here, so any refusal over its
  // content has to come from create.
  auto order = orders_->create(c.context(), workspaceIdOf(c), *req);
  if (!order) return platform::fail(failure(order.error()));
  return answerDataRecord(c, 201, *order);
}

Result<void> SaaSAgentServicesHandler::AssignAgentServiceOrder(http::Ctx& c) const {
  auto req = bindBody<AssignAgentServiceOrderRequest>(c, "handler.AssignAgentServiceOrderRequest");
  if (!req) return platform::fail(req.error());
  // ExternalAgentID is passed on as sent, empty included; what an empty one means is up to the
  // service.
  auto order = orders_->assign(c.context(), workspaceIdOf(c), std::string(c.param("orderId")), req->ExternalAgentID);
  if (!order) return platform::fail(failure(order.error()));
  return answerDataRecord(c, 200, *order);
}

// Reads no body: the path alone names the order. The answer is sent after execute returns and
// shows the order it gave back.
Result<void> SaaSAgentServicesHandler::ExecuteAgentServiceOrder(http::Ctx& c) const {
  auto order = orders_->execute(c.context(), workspaceIdOf(c), std::string(c.param("orderId")));
  if (!order) return platform::fail(failure(order.error()));
  return answerDataRecord(c, 200, *order);
}

// --- Catalog and external agents ---------------------------------------------

Result<void> SaaSAgentServicesHandler::GetAgentProtocolCatalog(http::Ctx& c) const {
  return answerDataRecord(c, 200, agentProtocolCatalog());
}

Result<void> SaaSAgentServicesHandler::ListExternalAgents(http::Ctx& c) const { return externalAgents_.list(c); }

Result<void> SaaSAgentServicesHandler::CreateExternalAgent(http::Ctx& c) const {
  // This overload stores through the family's own store method. If creating an agent ever has to
  // do more, the overload taking a service and a member function is the place to hook in.
  return externalAgents_.answerCreate(c);
}

Result<void> SaaSAgentServicesHandler::UpdateExternalAgent(http::Ctx& c) const {
  // The name is looked up in the path, so it must stay equal to the parameter in the PATCH route
  // below.
  return externalAgents_.update(c, "externalAgentId");
}

void registerSaaSAgentServiceRoutes(http::Router& router, const Services& services) {
  // All three are needed, and without any one of them the whole group is left out, the catalog
  // included, though it uses no store. The test must stay ahead of the next line, which
  // dereferences records.
  if (!services.workspaceAccess || !services.records || !services.agentServiceOrders) return;
  const auto h = std::make_shared<const SaaSAgentServicesHandler>(*services.records, services.agentServiceOrders);
  using H = SaaSAgentServicesHandler;
  addWorkspaceRoute(router, services, h, Access::member, "GET", "agent-offerings", &H::ListAgentServiceOfferings);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "agent-offerings", &H::CreateAgentServiceOffering);
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "agent-offerings/:offeringId", &H::UpdateAgentServiceOffering);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "agent-service-orders", &H::ListAgentServiceOrders);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "agent-service-orders", &H::CreateAgentServiceOrder);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "agent-service-orders/:orderId/assign", &H::AssignAgentServiceOrder);
  // The only route of this group added with addModelRoute; the others use addWorkspaceRoute. Keep
  // the difference when routes are moved or copied.
  addModelRoute(router, services, h, Access::member,
                "POST", "agent-service-orders/:orderId/execute", &H::ExecuteAgentServiceOrder);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "agent-protocol", &H::GetAgentProtocolCatalog);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "external-agents", &H::ListExternalAgents);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "external-agents", &H::CreateExternalAgent);
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "external-agents/:externalAgentId", &H::UpdateExternalAgent);
}

}  // namespace orbilune::handler
