#pragma once
// An order for a service offering: the buyer's task, queued when taken in,
// maybe assigned to an external agent, and completed by its execution, which
// writes the delivered output. The amount is the offering's price when the
// order was taken.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct AgentServiceOrder {
  std::string ID;
  std::string WorkspaceID;
  std::string OfferingID;
  std::string RoleID;  // the offering's at the time of ordering
  std::string ExternalAgentID;
  std::string BuyerName;
  std::string Request;
  std::string Output;
  std::string Status;  // "queued", "assigned" or "completed"
  int64_t AmountCents = 0;
  std::optional<DateTime> DueAt;
  std::optional<DateTime> CompletedAt;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "agent_service_orders"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    using O = AgentServiceOrder;
    return std::tuple{orm::text("id", &O::ID).pk(),
                      orm::text("workspace_id", &O::WorkspaceID).notNull().indexed(),
                      orm::text("offering_id", &O::OfferingID).notNull().indexed(),
                      orm::text("role_id", &O::RoleID).notNull().indexed(),
                      orm::text("external_agent_id", &O::ExternalAgentID).indexed(),
                      orm::text("buyer_name", &O::BuyerName),
                      orm::text("request", &O::Request).notNull(),
                      orm::text("output", &O::Output),
                      orm::text("status", &O::Status).notNull().defaultText("queued").indexed(),
                      orm::integer("amount_cents", &O::AmountCents).notNull().defaultInt(0),
                      orm::text("due_at", &O::DueAt).indexed().omitEmpty(),
                      orm::text("completed_at", &O::CompletedAt).indexed().omitEmpty(),
                      orm::text("created_at", &O::CreatedAt).notNull(),
                      orm::text("updated_at", &O::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
