#pragma once
// An agent's remembered experience.
// No repository reads it yet: members are the stored types (times as their
// text) until one gives them their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct ExperienceModel {
  std::string ID;
  std::string AgentID;
  std::string Content;
  std::string Context;
  int64_t Importance = 0;
  std::string LastAccessedAt;
  std::string CreatedAt;

  static constexpr std::string_view TableName() { return "experiences"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &ExperienceModel::ID).pk(),
        orm::text("agent_id", &ExperienceModel::AgentID).notNull().indexed(),
        orm::text("content", &ExperienceModel::Content).notNull(),
        orm::text("context", &ExperienceModel::Context).notNull(),
        orm::integer("importance", &ExperienceModel::Importance).defaultInt(1),
        orm::text("last_accessed_at", &ExperienceModel::LastAccessedAt).notNull(),
        orm::text("created_at", &ExperienceModel::CreatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
