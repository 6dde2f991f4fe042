/*
 * Maps one row of the agents table to a plain struct that holds values and has no behaviour of its
 * own. TableName() gives the table and fields() pairs each column name with a member pointer and
 * its column rules, both as static constexpr, so the mapping needs no Agent object. A new member
 * needs its own entry in fields() to become part of that mapping.
 */
#pragma once
// An agent, its load and the team and soul it belongs to.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct Agent {
  std::string ID;
  std::string Name;
  std::string RoleDescription;
  std::string Status;
  // A new Agent starts at 0 here, while the max_load column declares a default of 1.
  int MaxLoad = 0;
  int CurrentLoad = 0;
  std::string TeamID;
  std::string SoulID;
  std::string Persona;
  DateTime CreatedAt;
  DateTime UpdatedAt;

  static constexpr std::string_view TableName() { return "agents"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &Agent::ID).pk(),
        orm::text("name", &Agent::Name).notNull(),
        orm::text("role_description", &Agent::RoleDescription),
        orm::text("status", &Agent::Status).defaultText("offline"),
        orm::integer("max_load", &Agent::MaxLoad).defaultInt(1),
        orm::integer("current_load", &Agent::CurrentLoad).defaultInt(0),
        orm::text("team_id", &Agent::TeamID).defaultText(""),
        orm::text("soul_id", &Agent::SoulID).defaultText(""),
        orm::text("persona", &Agent::Persona),
        orm::text("created_at", &Agent::CreatedAt).notNull(),
        orm::text("updated_at", &Agent::UpdatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
