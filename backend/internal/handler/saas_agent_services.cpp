#include "internal/handler/saas_agent_services.h"

#include <memory>
#include <optional>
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
#include "internal/model/agent_service_order.h"
#include "internal/model/external_agent.h"
#include "internal/model/persona_profile.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/model/external_agent_client.h"
#include "internal/service/workspace/model/model_binding_service.h"
#include "internal/service/workspace/model/usage_recorder.h"
#include "internal/service/workspace/model/workspace_llm.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

using OfferingFamily = AgentServiceOfferingFamily;

constexpr std::string_view kOrderNotFound = "agent service order not found";
constexpr std::string_view kOfferingNotFound = "agent service offering not found";
constexpr std::string_view kAgentNotFound = "external agent not found";
constexpr std::string_view kRoleNotFound = "agent role not found";

AgentProtocolCapability capability(std::string key, std::string name, std::string description,
                                   std::vector<std::string> endpoints) {
  return {.Key = std::move(key),
          .Name = std::move(name),
          .Description = std::move(description),
          .Status = "available",
          .Endpoints = std::move(endpoints)};
}

class SaaSAgentServicesHandler {
 public:
  SaaSAgentServicesHandler(const repository::RecordStores& stores,
                           std::shared_ptr<const service::workspace::model::UsageRecorder> usage,
                           std::shared_ptr<const service::workspace::model::WorkspaceLLM> llm,
                           std::shared_ptr<const service::workspace::model::ExternalAgentClient> agentClient);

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

  std::shared_ptr<const service::workspace::model::UsageRecorder> usage_;
  std::shared_ptr<const service::workspace::model::WorkspaceLLM> llm_;
  std::shared_ptr<const service::workspace::model::ExternalAgentClient> agentClient_;
  family::RecordFamilyRoutes<ExternalAgentFamily> externalAgents_;
  repository::WorkspaceRecords<model::AgentServiceOffering> offerings_;
  repository::WorkspaceRecords<model::AgentServiceOrder> orders_;
  repository::WorkspaceRecords<model::AgentRole> roles_;
  repository::WorkspaceRecords<model::PersonaProfile> personas_;
};

}  // namespace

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

namespace {

// The prompt of an order the model carries out: the offering, the order's
// role and the offering's persona (empty values leave their labels alone)
// and the buyer's request, in three blocks.
std::string agentOrderPrompt(const model::AgentServiceOffering& offering, const model::AgentRole& role,
                             const model::PersonaProfile& persona, const std::string& request) {
  std::string p =
      "You are OrbiLune's professional social media collaboration agent. Complete the requested delivery based on "
      "the service offering, role, persona, and user task.\n\n";
  p += "Service name: " + offering.Name + "\n";
  p += "Service description: " + offering.Description + "\n";
  p += "Deliverables: " + offering.Deliverables + "\n";
  p += "Role name: " + role.Name + "\n";
  p += "Role responsibility: " + role.Description + "\n";
  p += "Persona name: " + persona.Name + "\n";
  p += "Persona style: " + persona.Style + "\n";
  p += "Persona expertise: " + persona.Expertise + "\n";
  p += "Persona boundaries: " + persona.Boundaries + "\n";
  p += "User task: " + request + "\n\n";
  p += "Please output an execution conclusion, the directly deliverable body or plan, and recommended next steps. "
       "Keep it specific, actionable, and suitable for social media operations.";
  return p;
}

}  // namespace

SaaSAgentServicesHandler::SaaSAgentServicesHandler(
    const repository::RecordStores& stores,
    std::shared_ptr<const workspace::model::UsageRecorder> usage,
    std::shared_ptr<const workspace::model::WorkspaceLLM> llm,
    std::shared_ptr<const workspace::model::ExternalAgentClient> agentClient)
    : usage_(std::move(usage)),
      llm_(std::move(llm)),
      agentClient_(std::move(agentClient)),
      externalAgents_(stores.of<model::ExternalAgent>()),
      offerings_(stores.of<model::AgentServiceOffering>()),
      orders_(stores.of<model::AgentServiceOrder>()),
      roles_(stores.of<model::AgentRole>()),
      personas_(stores.of<model::PersonaProfile>()) {}

Result<void> SaaSAgentServicesHandler::requireRole(const http::Ctx& c, const std::string& roleID) const {
  // Any failure of the lookup, not only a miss, is the missing role.
  auto role = roles_.find(c.context(), workspaceIdOf(c), roleID);
  if (!role || !*role) return platform::fail(refuse(404, std::string(kRoleNotFound)));
  return {};
}

// --- Offerings ---------------------------------------------------------------

Result<void> SaaSAgentServicesHandler::ListAgentServiceOfferings(http::Ctx& c) const {
  auto rows = offerings_.list(c.context(), workspaceIdOf(c));
  if (!rows) return platform::fail(failure(rows.error()));
  return answerDataList(c, 200, *rows);
}

Result<void> SaaSAgentServicesHandler::CreateAgentServiceOffering(http::Ctx& c) const {
  auto req = family::bindRequest<OfferingFamily, AgentServiceOfferingRequest>(c, "Create");
  if (!req) return platform::fail(req.error());
  if (!family::hasRequired(*req, OfferingFamily::required())) {
    return platform::fail(refuse(400, std::string(OfferingFamily::kTexts.required)));
  }
  if (auto ok = requireRole(c, req->RoleID); !ok) return ok;
  model::AgentServiceOffering rec{};
  if (auto ok = family::applyRules(*req, rec, OfferingFamily::create()); !ok) return ok;
  auto stored = offerings_.create(c.context(), workspaceIdOf(c), std::move(rec));
  if (!stored) return platform::fail(failure(stored.error()));
  return answerDataRecord(c, 201, *stored);
}

Result<void> SaaSAgentServicesHandler::UpdateAgentServiceOffering(http::Ctx& c) const {
  // The body is read before the offering is looked up.
  auto req = family::bindRequest<OfferingFamily, AgentServiceOfferingRequest>(c, "Update");
  if (!req) return platform::fail(req.error());
  auto found = offerings_.find(c.context(), workspaceIdOf(c), std::string(c.param("offeringId")));
  if (!found) return platform::fail(failure(found.error()));
  if (!*found) return platform::fail(refuse(404, std::string(kOfferingNotFound)));
  if (!req->RoleID.empty()) {
    if (auto ok = requireRole(c, req->RoleID); !ok) return ok;
  }
  model::AgentServiceOffering rec = std::move(**found);
  if (auto ok = family::applyRules(*req, rec, OfferingFamily::update()); !ok) return ok;
  auto saved = offerings_.save(c.context(), std::move(rec));
  if (!saved) return platform::fail(failure(saved.error()));
  return answerDataRecord(c, 200, *saved);
}

// --- Orders ------------------------------------------------------------------

Result<void> SaaSAgentServicesHandler::ListAgentServiceOrders(http::Ctx& c) const {
  auto rows = orders_.list(c.context(), workspaceIdOf(c));
  if (!rows) return platform::fail(failure(rows.error()));
  return answerDataList(c, 200, *rows);
}

Result<void> SaaSAgentServicesHandler::CreateAgentServiceOrder(http::Ctx& c) const {
  auto req = bindBody<CreateAgentServiceOrderRequest>(c, "handler.CreateAgentServiceOrderRequest");
  if (!req) return platform::fail(req.error());
  if (req->OfferingID.empty() || req->Request.empty()) {
    return platform::fail(refuse(400, "offering_id and request are required"));
  }
  const std::string workspaceID = workspaceIdOf(c);
  auto offering = offerings_.find(c.context(), workspaceID, req->OfferingID);
  if (!offering || !*offering) return platform::fail(refuse(404, std::string(kOfferingNotFound)));

  std::optional<model::DateTime> due;
  if (!req->DueAt.empty()) {
    auto parsed = model::DateTime::parseRFC3339(req->DueAt);
    if (!parsed) return platform::fail(refuse(400, "invalid due_at"));
    due = parsed->utc();
  }
  if (!req->ExternalAgentID.empty()) {
    // The agent's status does not matter here: a "sandbox" agent takes orders.
    auto agent = externalAgents_.records().find(c.context(), workspaceID, req->ExternalAgentID);
    if (!agent || !*agent) return platform::fail(refuse(404, std::string(kAgentNotFound)));
  }

  model::AgentServiceOrder order{.OfferingID = (*offering)->ID,
                                 .RoleID = (*offering)->RoleID,
                                 .ExternalAgentID = req->ExternalAgentID,
                                 .BuyerName = req->BuyerName,
                                 .Request = req->Request,
                                 .Status = "queued",
                                 .AmountCents = (*offering)->PriceCents,
                                 .DueAt = due};
  auto stored = orders_.create(c.context(), workspaceID, std::move(order));
  if (!stored) return platform::fail(failure(stored.error()));
  // Its outcome never changes the answer: the order is stored.
  usage_->recordUsage(c.context(), workspaceID, std::string(workspace::model::kUsageAIExecution), 1, stored->ID, "");
  return answerDataRecord(c, 201, *stored);
}

Result<void> SaaSAgentServicesHandler::AssignAgentServiceOrder(http::Ctx& c) const {
  auto req = bindBody<AssignAgentServiceOrderRequest>(c, "handler.AssignAgentServiceOrderRequest");
  if (!req) return platform::fail(req.error());
  if (req->ExternalAgentID.empty()) return platform::fail(refuse(400, "external_agent_id is required"));
  const std::string workspaceID = workspaceIdOf(c);
  auto order = orders_.find(c.context(), workspaceID, std::string(c.param("orderId")));
  if (!order || !*order) return platform::fail(refuse(404, std::string(kOrderNotFound)));
  auto agent = externalAgents_.records().find(c.context(), workspaceID, req->ExternalAgentID);
  if (!agent || !*agent) return platform::fail(refuse(404, std::string(kAgentNotFound)));

  // Any status may be assigned; a completed order keeps its output.
  model::AgentServiceOrder rec = std::move(**order);
  rec.ExternalAgentID = (*agent)->ID;
  rec.Status = "assigned";
  auto saved = orders_.save(c.context(), std::move(rec));
  if (!saved) return platform::fail(failure(saved.error()));
  return answerDataRecord(c, 200, *saved);
}

Result<void> SaaSAgentServicesHandler::ExecuteAgentServiceOrder(http::Ctx& c) const {
  const std::string workspaceID = workspaceIdOf(c);
  const auto& ctx = c.context();
  auto found = orders_.find(ctx, workspaceID, std::string(c.param("orderId")));
  if (!found) return platform::fail(failure(found.error()));
  if (!*found) return platform::fail(refuse(404, std::string(kOrderNotFound)));
  model::AgentServiceOrder order = std::move(**found);

  auto offering = offerings_.find(ctx, workspaceID, order.OfferingID);
  if (!offering || !*offering) return platform::fail(refuse(404, std::string(kOfferingNotFound)));
  // The role copied onto the order when it was taken, not the offering's current one.
  auto role = roles_.find(ctx, workspaceID, order.RoleID);
  if (!role || !*role) return platform::fail(refuse(404, std::string(kRoleNotFound)));
  model::PersonaProfile persona{};
  if (!(*offering)->PersonaID.empty()) {
    // A persona that cannot be read leaves its lines empty.
    if (auto p = personas_.find(ctx, workspaceID, (*offering)->PersonaID); p && *p) persona = std::move(**p);
  }

  std::optional<std::string> output;
  std::string metadata;
  if (!order.ExternalAgentID.empty()) {
    // A missing agent and every failure of its call lead to the model.
    auto agent = externalAgents_.records().find(ctx, workspaceID, order.ExternalAgentID);
    if (agent && *agent) {
      if (auto result = agentClient_->callExternalAgent(ctx, **agent, order.Request)) {
        output = "[External Agent: " + (*agent)->Name + "]\n" + *result;
        metadata = workspace::model::providerUsageMetadata("external-agent", "", "external", "external_agent");
      }
    }
  }
  if (!output) {
    auto out = llm_->generateTextForTask(ctx, workspaceID, "copywriting",
                                         agentOrderPrompt(**offering, **role, persona, order.Request));
    if (!out) return platform::fail(refuse(502, out.error().message()));
    output = std::move(out->text);
    metadata = workspace::model::providerUsageMetadata(
        out->provider, out->model, out->routingMode,
        out->source.empty() ? workspace::model::kSourceWorkspaceBinding : std::string_view(out->source));
  }

  order.Output = std::move(*output);
  order.Status = "completed";
  auto saved = orders_.save(ctx, std::move(order),
                            [](model::AgentServiceOrder& o, const model::DateTime& now) { o.CompletedAt = now; });
  if (!saved) return platform::fail(failure(saved.error()));
  usage_->recordUsage(ctx, workspaceID, std::string(workspace::model::kUsageAIExecution), 1, saved->ID, metadata);
  return answerDataRecord(c, 200, *saved);
}

// --- Catalog and external agents ---------------------------------------------

Result<void> SaaSAgentServicesHandler::GetAgentProtocolCatalog(http::Ctx& c) const {
  return answerDataRecord(c, 200, agentProtocolCatalog());
}

Result<void> SaaSAgentServicesHandler::ListExternalAgents(http::Ctx& c) const { return externalAgents_.list(c); }

Result<void> SaaSAgentServicesHandler::CreateExternalAgent(http::Ctx& c) const {
  return externalAgents_.answerCreate(c);
}

Result<void> SaaSAgentServicesHandler::UpdateExternalAgent(http::Ctx& c) const {
  return externalAgents_.update(c, "externalAgentId");
}

void registerSaaSAgentServiceRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.records || !services.usage || !services.workspaceLLM ||
      !services.externalAgentClient) {
    return;
  }
  const auto h = std::make_shared<const SaaSAgentServicesHandler>(
      *services.records, services.usage, services.workspaceLLM,
      services.externalAgentClient);
  using H = SaaSAgentServicesHandler;
  addWorkspaceRoute(router, services, h, Access::member, "GET", "agent-offerings", &H::ListAgentServiceOfferings);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "agent-offerings", &H::CreateAgentServiceOffering);
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "agent-offerings/:offeringId", &H::UpdateAgentServiceOffering);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "agent-service-orders", &H::ListAgentServiceOrders);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "agent-service-orders", &H::CreateAgentServiceOrder);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "agent-service-orders/:orderId/assign", &H::AssignAgentServiceOrder);
  addModelRoute(router, services, h, Access::member,
                "POST", "agent-service-orders/:orderId/execute", &H::ExecuteAgentServiceOrder);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "agent-protocol", &H::GetAgentProtocolCatalog);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "external-agents", &H::ListExternalAgents);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "external-agents", &H::CreateExternalAgent);
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "external-agents/:externalAgentId", &H::UpdateExternalAgent);
}

}  // namespace orbilune::handler
