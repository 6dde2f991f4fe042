/*
 * Links agents to projects, one row per membership, in the project_agents table.
 */
#pragma once
// An agent's membership of a project.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/datetime.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct ProjectAgent {
  std::string ProjectID;
  std::string AgentID;
  DateTime JoinedAt;

  static constexpr std::string_view TableName() { return "project_agents"; }
  // Both id columns are marked pk, so the pair is the key: one agent can join several projects,
  // but not the same project twice.
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("project_id", &ProjectAgent::ProjectID).pk(),
        orm::text("agent_id", &ProjectAgent::AgentID).pk(),
        orm::text("joined_at", &ProjectAgent::JoinedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
