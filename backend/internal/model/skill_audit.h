#pragma once
// One audited skill call: the row and, with the column names as keys, its
// JSON. The time is the driver's time text in UTC, which sorts like time.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/text_time.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct SkillAudit {
  std::string ID;
  std::string SkillID;
  std::string AgentID;
  std::string Action;
  std::string Args;
  std::string Result;
  bool Allowed = false;
  DriverTime Timestamp;

  static constexpr std::string_view TableName() { return "skill_audits"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &SkillAudit::ID).pk(),
        orm::text("skill_id", &SkillAudit::SkillID).notNull().indexed(),
        orm::text("agent_id", &SkillAudit::AgentID).notNull().indexed(),
        orm::text("action", &SkillAudit::Action).notNull(),
        orm::text("args", &SkillAudit::Args),
        orm::text("result", &SkillAudit::Result),
        orm::numeric("allowed", &SkillAudit::Allowed).defaultBool(false),
        orm::text("timestamp", &SkillAudit::Timestamp).notNull().indexed()
    };
  }
};

}  // namespace orbilune::model
