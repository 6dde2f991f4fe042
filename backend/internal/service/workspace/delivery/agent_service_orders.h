#pragma once
// The orders of a workspace's agent services: an order takes its
// offering's role and price, may be handed to an external agent, and is
// carried out by that agent or else by the model and then completed with
// the output. Taking an order and carrying it out count one "ai_execution"
// usage event each.

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/model/agent_role.h"
#include "internal/model/agent_service_offering.h"
#include "internal/model/agent_service_order.h"
#include "internal/model/external_agent.h"
#include "internal/model/persona_profile.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/model_work.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::model {
class ExternalAgentClient;
}

namespace orbilune::service::workspace::delivery {

// The 404 texts of what an order or an offering names.
inline constexpr std::string_view kOfferingNotFound = "agent service offering not found";
inline constexpr std::string_view kAgentRoleNotFound = "agent role not found";
inline constexpr std::string_view kExternalAgentNotFound = "external agent not found";

// The order route's body.
struct NewAgentServiceOrder {
  std::string OfferingID;
  std::string ExternalAgentID;
  std::string BuyerName;
  std::string Request;
  std::string DueAt;  // RFC 3339; empty: no due date

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = NewAgentServiceOrder;
    return std::tuple{json::field("offering_id", &R::OfferingID),
                      json::field("external_agent_id", &R::ExternalAgentID),
                      json::field("buyer_name", &R::BuyerName),
                      json::field("request", &R::Request),
                      json::field("due_at", &R::DueAt)};
  }
};

class AgentServiceOrders {
 public:
  AgentServiceOrders(ModelWork work, std::shared_ptr<const workspace::model::ExternalAgentClient> agents);

  // The workspace's orders, newest first.
  platform::Result<std::vector<orbilune::model::AgentServiceOrder>> list(const platform::Context& ctx,
                                                                         const std::string& workspaceID) const;
  // A "queued" order of the offering, at its price. 400 "offering_id and
  // request are required" or "invalid due_at", 404 for an offering or
  // external agent the workspace lacks (whatever the agent's status).
  platform::Result<orbilune::model::AgentServiceOrder> create(const platform::Context& ctx,
                                                              const std::string& workspaceID,
                                                              const NewAgentServiceOrder& req) const;
  // The order "assigned" to the external agent, whatever its status was (a
  // completed order keeps its output). 400 "external_agent_id is required",
  // 404 for an order or agent the workspace lacks.
  platform::Result<orbilune::model::AgentServiceOrder> assign(const platform::Context& ctx,
                                                              const std::string& workspaceID,
                                                              const std::string& orderID,
                                                              const std::string& externalAgentID) const;
  // The order carried out by its external agent, else by the model (any
  // failure of the agent leads there), and saved "completed". 404 for an
  // order, offering or role the workspace lacks; 502 with the model's
  // error, the order unchanged.
  platform::Result<orbilune::model::AgentServiceOrder> execute(const platform::Context& ctx,
                                                               const std::string& workspaceID,
                                                               const std::string& orderID) const;

 private:
  ModelWork work_;
  std::shared_ptr<const workspace::model::ExternalAgentClient> agentClient_;
  repository::WorkspaceRecords<orbilune::model::AgentServiceOrder> orders_;
  repository::WorkspaceRecords<orbilune::model::AgentServiceOffering> offerings_;
  repository::WorkspaceRecords<orbilune::model::AgentRole> roles_;
  repository::WorkspaceRecords<orbilune::model::PersonaProfile> personas_;
  repository::WorkspaceRecords<orbilune::model::ExternalAgent> agents_;
};

}  // namespace orbilune::service::workspace::delivery
