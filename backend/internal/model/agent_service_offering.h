/*
 * Ties the agent_service_offerings table to a struct of plain values through a static table name
 * and a static list of column descriptors. The descriptors carry the null rules, defaults and
 * indexes, and the struct itself enforces none of them. RoleID and PersonaID hold bare ids, so the
 * role and persona records have to be looked up separately.
 */
#pragma once
// A service offering of a workspace: a named service one of its agent roles
// performs, maybe in a persona's voice, with its deliverables and price.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct AgentServiceOffering {
  std::string ID;
  std::string WorkspaceID;
  std::string RoleID;
  std::string PersonaID;  // never checked
  std::string Name;
  std::string Category;
  std::string Description;
  std::string Deliverables;
  std::string PricingMode;
  // Whole cents in an integer, which avoids rounding: a price of 12.50 is held as 1250.
  int64_t PriceCents = 0;
  std::string Status;  // free text; nothing reads it
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "agent_service_offerings"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    using O = AgentServiceOffering;
    // role_id is declared not null but persona_id is not, which matches a persona being optional
    // for an offering.
    return std::tuple{orm::text("id", &O::ID).pk(),
                      orm::text("workspace_id", &O::WorkspaceID).notNull().indexed(),
                      orm::text("role_id", &O::RoleID).notNull().indexed(),
                      orm::text("persona_id", &O::PersonaID).indexed(),
                      orm::text("name", &O::Name).notNull(),
                      orm::text("category", &O::Category).notNull().defaultText("content_ops").indexed(),
                      orm::text("description", &O::Description),
                      orm::text("deliverables", &O::Deliverables),
                      orm::text("pricing_mode", &O::PricingMode).notNull().defaultText("per_task"),
                      orm::integer("price_cents", &O::PriceCents).notNull().defaultInt(0),
                      orm::text("status", &O::Status).notNull().defaultText("draft").indexed(),
                      orm::text("created_at", &O::CreatedAt).notNull(),
                      orm::text("updated_at", &O::UpdatedAt).notNull()};
  }
};

}  // namespace orbilune::model
