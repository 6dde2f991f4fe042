#pragma once
// The agent routes' wire records: the agent as they show it and the create
// and update bodies, each the service's input (the agent's own fields)
// bound through the agent's table.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/model/agent.h"
#include "internal/service/agents/agent_service.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/projection.h"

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

// What both agent bodies accept and no one uses.
struct AgentBodyUnused {
  std::string Duty;
  double LLMTemperature = 0;
  std::vector<std::string> PublicTools;

  static constexpr auto unusedFields() {
    namespace json = platform::json;
    return std::tuple{json::field("duty", &AgentBodyUnused::Duty),
                      json::field("llm_temperature", &AgentBodyUnused::LLMTemperature),
                      json::field("public_tools", &AgentBodyUnused::PublicTools)};
  }
};

// POST /agents: the agent's name, role description, max load, team and
// persona, its skills (absent or null: none given) and template.
struct CreateAgentRequest : service::agents::NewAgent, AgentBodyUnused {
  static constexpr auto fields() {
    namespace json = platform::json;
    using R = CreateAgentRequest;
    return std::tuple_cat(
        json::without<model::Agent, "id", "status", "current_load", "soul_id", "created_at", "updated_at">(),
        std::tuple{json::field("skills", &R::Skills), json::field("template", &R::TemplateName)}, unusedFields());
  }
};

// PUT /agents/:id: the agent's own fields but its id, load and times, and
// its skills.
struct UpdateAgentRequest : service::agents::AgentChange, AgentBodyUnused {
  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple_cat(json::without<model::Agent, "id", "current_load", "created_at", "updated_at">(),
                          std::tuple{json::field("skills", &UpdateAgentRequest::Skills)}, unusedFields());
  }
};

// {"status": "ok"}
struct StatusRecord {
  std::string Status;
  static constexpr auto fields() { return std::tuple{platform::json::field("status", &StatusRecord::Status)}; }
};

}  // namespace orbilune::handler
