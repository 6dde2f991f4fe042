#pragma once
// The request records of the agent service routes (offerings, orders,
// external agents), the external agents' record family and the fixed
// agent protocol catalog. Nothing is trimmed: a text of one space is given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/handler/record_family.h"
#include "internal/model/agent_service_offering.h"
#include "internal/model/external_agent.h"
#include "internal/service/workspace/delivery/agent_service_orders.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// Create and update of an offering take the offering's own fields; the
// price is declared again so that on update a missing or null price keeps
// the stored one, and any number (0 too) replaces it.
struct AgentServiceOfferingRequest : model::AgentServiceOffering {
  std::optional<int64_t> PriceCentsSent;

  static constexpr auto fields() {
    return std::tuple_cat(family::inputFields<model::AgentServiceOffering, "price_cents">(),
                          std::tuple{platform::json::field("price_cents", &AgentServiceOfferingRequest::PriceCentsSent)});
  }
};

// The offering's texts change only when given; the role is checked by the
// route before the rules run. New offerings take the column defaults
// ("content_ops", "per_task", "draft", price 0) for what is empty.
struct AgentServiceOfferingFamily {
  using Record = model::AgentServiceOffering;
  using CreateRequest = AgentServiceOfferingRequest;
  using UpdateRequest = AgentServiceOfferingRequest;
  static constexpr family::Texts kTexts{.record = "AgentServiceOffering",
                                        .required = "name and role_id are required",
                                        .notFound = service::workspace::delivery::kOfferingNotFound};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::BindThenRead};

  static constexpr auto required() {
    using R = AgentServiceOfferingRequest;
    return std::tuple{&R::Name, &R::RoleID};
  }
  static constexpr auto update() {
    using family::whenNotEmpty;
    using R = AgentServiceOfferingRequest;
    return std::tuple{whenNotEmpty(&R::RoleID, &Record::RoleID),
                      whenNotEmpty(&R::PersonaID, &Record::PersonaID),
                      whenNotEmpty(&R::Name, &Record::Name),
                      whenNotEmpty(&R::Category, &Record::Category),
                      whenNotEmpty(&R::Description, &Record::Description),
                      whenNotEmpty(&R::Deliverables, &Record::Deliverables),
                      whenNotEmpty(&R::PricingMode, &Record::PricingMode),
                      family::whenPresent(&R::PriceCentsSent, &Record::PriceCents),
                      whenNotEmpty(&R::Status, &Record::Status)};
  }
  static constexpr auto create() { return update(); }
};

// POST agent-service-orders: the service's request.
using CreateAgentServiceOrderRequest = service::workspace::delivery::NewAgentServiceOrder;

struct AssignAgentServiceOrderRequest {
  std::string ExternalAgentID;

  static constexpr auto fields() {
    return std::tuple{platform::json::field("external_agent_id", &AssignAgentServiceOrderRequest::ExternalAgentID)};
  }
};

// Create and update of an external agent take the agent's own fields.
struct ExternalAgentRequest : model::ExternalAgent {
  static constexpr auto fields() { return family::inputFields<model::ExternalAgent>(); }
};

// An update replaces the endpoint and capabilities always, so leaving them
// out clears them; a new agent is "custom" and "sandbox" unless named.
struct ExternalAgentFamily {
  using Record = model::ExternalAgent;
  using CreateRequest = ExternalAgentRequest;
  using UpdateRequest = ExternalAgentRequest;
  static constexpr family::Texts kTexts{
      .record = "ExternalAgent",
      .required = "name is required",
      .notFound = service::workspace::delivery::kExternalAgentNotFound};
  static constexpr family::Options kOptions{.order = family::UpdateOrder::ReadThenBind};

  static constexpr auto required() { return std::tuple{&ExternalAgentRequest::Name}; }
  static constexpr auto update() {
    using family::alwaysSet, family::whenNotEmpty;
    using R = ExternalAgentRequest;
    return std::tuple{whenNotEmpty(&R::Name, &Record::Name), whenNotEmpty(&R::Provider, &Record::Provider),
                      alwaysSet(&R::Endpoint, &Record::Endpoint), alwaysSet(&R::Capabilities, &Record::Capabilities),
                      whenNotEmpty(&R::Status, &Record::Status)};
  }
  static constexpr auto create() { return update(); }
};

// --- The agent protocol catalog -------------------------------------------

struct AgentProtocolCapability {
  std::string Key;
  std::string Name;
  std::string Description;
  std::string Status;
  std::vector<std::string> Endpoints;  // method and path below the workspace

  static constexpr auto fields() {
    namespace json = platform::json;
    using C = AgentProtocolCapability;
    return std::tuple{json::field("key", &C::Key), json::field("name", &C::Name),
                      json::field("description", &C::Description), json::field("status", &C::Status),
                      json::field("endpoints", &C::Endpoints)};
  }
};

struct AgentProtocolCatalogResponse {
  std::string Version;
  std::string Positioning;
  std::vector<AgentProtocolCapability> Capabilities;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = AgentProtocolCatalogResponse;
    return std::tuple{json::field("version", &R::Version), json::field("positioning", &R::Positioning),
                      json::field("capabilities", &R::Capabilities)};
  }
};

// The same for every workspace. It is data, not the route table: the PATCH
// routes of persona profiles and external agents are not listed.
AgentProtocolCatalogResponse agentProtocolCatalog();

}  // namespace orbilune::handler
