#pragma once
// Row types of the model package that only declare their table: the skill
// audit, permission and test tables get their fields with the services that
// use them; the report and soul tables are never read or written.

#include <string_view>

#include "pkg/platform/orm/schema.h"

namespace orbilune::model {

namespace orm = platform::orm;

struct SkillAudit {
  static constexpr std::string_view TableName() { return "skill_audits"; }
  static const orm::TableSchema& schema();
};

struct PermissionModel {
  static constexpr std::string_view TableName() { return "skill_permissions"; }
  static const orm::TableSchema& schema();
};

struct SkillTestCase {
  static constexpr std::string_view TableName() { return "skill_test_cases"; }
  static const orm::TableSchema& schema();
};

struct SkillTestReport {
  static constexpr std::string_view TableName() { return "skill_test_reports"; }
  static const orm::TableSchema& schema();
};

struct ProjectTaskReport {
  static constexpr std::string_view TableName() { return "project_task_reports"; }
  static const orm::TableSchema& schema();
};

struct SoulProfile {
  static constexpr std::string_view TableName() { return "soul_profiles"; }
  static const orm::TableSchema& schema();
};

struct SoulMatch {
  static constexpr std::string_view TableName() { return "soul_matches"; }
  static const orm::TableSchema& schema();
};

}  // namespace orbilune::model
