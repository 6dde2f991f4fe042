/*
 * Holds the outcome of a skill's test run as a row of skill_test_reports: counters, a coverage
 * figure, result text and the labels used to look it up.
 */
#pragma once
// A skill's test run.
// No repository reads it yet: members are the stored types (times as their
// text) until one gives them their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct SkillTestReport {
  std::string ID;
  std::string SkillID;
  std::string Version;
  // Nothing here ties the four counters together, so whoever fills them must keep them consistent,
  // for example total 10 with 7 passed, 2 failed and 1 skipped.
  int64_t Total = 0;
  int64_t Passed = 0;
  int64_t Failed = 0;
  int64_t Skipped = 0;
  double Coverage = 0;
  std::string Results;
  std::string Category;
  std::string Date;
  std::string GeneratedAt;

  static constexpr std::string_view TableName() { return "skill_test_reports"; }
  // The numeric column defaults of 0 match the member initializers, so an omitted value and an
  // untouched member agree. The same columns are listed again in rows.cpp and should change
  // together.
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &SkillTestReport::ID).pk(),
        orm::text("skill_id", &SkillTestReport::SkillID).notNull().indexed(),
        orm::text("version", &SkillTestReport::Version),
        orm::integer("total", &SkillTestReport::Total).defaultInt(0),
        orm::integer("passed", &SkillTestReport::Passed).defaultInt(0),
        orm::integer("failed", &SkillTestReport::Failed).defaultInt(0),
        orm::integer("skipped", &SkillTestReport::Skipped).defaultInt(0),
        orm::real("coverage", &SkillTestReport::Coverage).defaultReal(0),
        orm::text("results", &SkillTestReport::Results),
        orm::text("category", &SkillTestReport::Category).indexed(),
        orm::text("date", &SkillTestReport::Date).indexed(),
        orm::text("generated_at", &SkillTestReport::GeneratedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
