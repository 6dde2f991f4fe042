#pragma once
// The project-agent routes' wire records; strings are written HTML-escaped,
// as the other project answers are.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler::project_agent_wire {

namespace json = platform::json;

// The body of POST /projects/:projectId/agents: team_id wins over agent_id.
struct AddAgentRequest {
  std::string agent_id;
  std::string team_id;
  std::string member_id;
  static constexpr auto fields() {
    return std::tuple{json::field("agent_id", &AddAgentRequest::agent_id),
                      json::field("team_id", &AddAgentRequest::team_id),
                      json::field("member_id", &AddAgentRequest::member_id)};
  }
};

// One agent of a project; keys in sorted order, as an untyped object writes them.
struct AgentEntry {
  std::string id;
  std::int64_t max_load = 0;
  std::string name;
  std::string role;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &AgentEntry::id), json::field("max_load", &AgentEntry::max_load),
                      json::field("name", &AgentEntry::name), json::field("role", &AgentEntry::role)};
  }
};

struct AgentsAnswer {
  std::vector<AgentEntry> agents;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() { return std::tuple{json::field("agents", &AgentsAnswer::agents)}; }
};

struct Message {
  std::string message;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() { return std::tuple{json::field("message", &Message::message)}; }
};

struct TeamAdded {
  std::int64_t added = 0;
  std::string message;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("added", &TeamAdded::added), json::field("message", &TeamAdded::message)};
  }
};

}  // namespace orbilune::handler::project_agent_wire
