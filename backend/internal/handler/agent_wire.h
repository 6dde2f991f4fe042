#pragma once
// The agent routes' wire records: the agent as they show it and the create
// and update bodies, which share their common fields.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// An agent as the routes show it; no key is ever left out.
struct AgentRecord {
  std::string ID;
  std::string Name;
  std::string RoleDescription;
  int MaxLoad = 0;
  int CurrentLoad = 0;
  std::string Status;
  std::optional<std::vector<std::string>> Skills;  // null where a route does not fill it
  std::string TeamID;
  std::string SoulID;
  std::string Persona;
  std::string CreatedAt;
  std::string UpdatedAt;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("id", &AgentRecord::ID),
                      json::field("name", &AgentRecord::Name),
                      json::field("role_description", &AgentRecord::RoleDescription),
                      json::field("max_load", &AgentRecord::MaxLoad),
                      json::field("current_load", &AgentRecord::CurrentLoad),
                      json::field("status", &AgentRecord::Status),
                      json::field("skills", &AgentRecord::Skills),
                      json::field("team_id", &AgentRecord::TeamID),
                      json::field("soul_id", &AgentRecord::SoulID),
                      json::field("persona", &AgentRecord::Persona),
                      json::field("created_at", &AgentRecord::CreatedAt),
                      json::field("updated_at", &AgentRecord::UpdatedAt)};
  }
};

// The fields both agent bodies take.
struct AgentBody {
  std::string Name;
  std::string RoleDescription;
  int MaxLoad = 0;
  // Absent or null: none given.
  std::optional<std::vector<std::string>> Skills;
  std::string Duty;                      // accepted, not used
  std::string Persona;
  double LLMTemperature = 0;             // accepted, not used
  std::vector<std::string> PublicTools;  // accepted, not used
  std::string TeamID;

  static constexpr auto bodyFields() {
    namespace json = platform::json;
    return std::tuple{json::field("name", &AgentBody::Name),
                      json::field("role_description", &AgentBody::RoleDescription),
                      json::field("max_load", &AgentBody::MaxLoad),
                      json::field("skills", &AgentBody::Skills),
                      json::field("duty", &AgentBody::Duty),
                      json::field("persona", &AgentBody::Persona),
                      json::field("llm_temperature", &AgentBody::LLMTemperature),
                      json::field("public_tools", &AgentBody::PublicTools),
                      json::field("team_id", &AgentBody::TeamID)};
  }
};

// POST /agents
struct CreateAgentRequest : AgentBody {
  std::string Template;

  static constexpr auto fields() {
    return std::tuple_cat(bodyFields(), std::tuple{platform::json::field("template", &CreateAgentRequest::Template)});
  }
};

// PUT /agents/:id
struct UpdateAgentRequest : AgentBody {
  std::string Status;
  std::string SoulID;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple_cat(bodyFields(), std::tuple{json::field("status", &UpdateAgentRequest::Status),
                                                   json::field("soul_id", &UpdateAgentRequest::SoulID)});
  }
};

// {"status": "ok"}
struct StatusRecord {
  std::string Status;
  static constexpr auto fields() { return std::tuple{platform::json::field("status", &StatusRecord::Status)}; }
};

}  // namespace orbilune::handler
