#pragma once
// A workspace's agent services: service offerings performed by its agent
// roles, the orders taken in against them (queued, assigned to an external
// agent, completed by executing them), the external agents that orders can
// be handed to, and the fixed catalog of this interface. Any member of the
// workspace may use every route.
//
// Executing an order first offers it to its external agent; when there is
// none, or it may not be called, or the call fails in any way, the
// workspace's model writes the deliverable ("copywriting"). The order is
// then completed and one "ai_execution" usage event recorded.

#include <memory>
#include <string>

#include "internal/handler/record_family.h"
#include "internal/handler/saas_agent_services_wire.h"
#include "internal/model/agent_role.h"
#include "internal/model/agent_service_offering.h"
#include "internal/model/agent_service_order.h"
#include "internal/model/external_agent.h"
#include "internal/model/persona_profile.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class ExternalAgentClient;
class RecordStores;
class UsageRecorder;
class WorkspaceAccess;
class WorkspaceLLM;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSAgentServicesHandler {
 public:
  SaaSAgentServicesHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                           const service::workspace::RecordStores& stores,
                           std::shared_ptr<const service::workspace::UsageRecorder> usage,
                           std::shared_ptr<const service::workspace::WorkspaceLLM> llm,
                           std::shared_ptr<const service::workspace::ExternalAgentClient> agentClient);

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

  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::UsageRecorder> usage_;
  std::shared_ptr<const service::workspace::WorkspaceLLM> llm_;
  std::shared_ptr<const service::workspace::ExternalAgentClient> agentClient_;
  family::RecordFamilyRoutes<ExternalAgentFamily> externalAgents_;
  service::workspace::WorkspaceRecords<model::AgentServiceOffering> offerings_;
  service::workspace::WorkspaceRecords<model::AgentServiceOrder> orders_;
  service::workspace::WorkspaceRecords<model::AgentRole> roles_;
  service::workspace::WorkspaceRecords<model::PersonaProfile> personas_;
};

// The prompt of an order the model carries out: the offering, the order's
// role and the offering's persona (empty values leave their labels alone)
// and the buyer's request, in three blocks.
std::string agentOrderPrompt(const model::AgentServiceOffering& offering, const model::AgentRole& role,
                             const model::PersonaProfile& persona, const std::string& request);

// The eleven routes in the route table's order, reachable by remote peers;
// none without the workspace services and the external agent client.
void registerSaaSAgentServiceRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
