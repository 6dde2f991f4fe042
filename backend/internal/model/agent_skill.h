#pragma once
// A skill assigned to an agent, with the assignment's configuration (raw
// JSON, left out of the JSON when empty).

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/raw_json.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct AgentSkill {
  std::string AgentID;
  std::string SkillID;
  RawJson Config;

  static constexpr std::string_view TableName() { return "agent_skills"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("agent_id", &AgentSkill::AgentID).pk(),
        orm::text("skill_id", &AgentSkill::SkillID).pk(),
        orm::text("config", &AgentSkill::Config).omitEmpty()
    };
  }
};

}  // namespace orbilune::model
