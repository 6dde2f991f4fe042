#pragma once
// One test case of a skill.
// No repository reads it yet: members are the stored types (times as their
// text) until one gives them their own.

#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct SkillTestCase {
  std::string ID;
  std::string SkillID;
  std::string Name;
  std::string ActionName;
  std::string InputArgs;
  std::string ExpectedResult;
  bool IsDangerous = false;
  std::string CreatedAt;

  static constexpr std::string_view TableName() { return "skill_test_cases"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &SkillTestCase::ID).pk(),
        orm::text("skill_id", &SkillTestCase::SkillID).notNull().indexed(),
        orm::text("name", &SkillTestCase::Name).notNull(),
        orm::text("action_name", &SkillTestCase::ActionName).notNull(),
        orm::text("input_args", &SkillTestCase::InputArgs).notNull(),
        orm::text("expected_result", &SkillTestCase::ExpectedResult),
        orm::numeric("is_dangerous", &SkillTestCase::IsDangerous).defaultBool(false),
        orm::text("created_at", &SkillTestCase::CreatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
