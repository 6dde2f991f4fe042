/*
 * Maps a plain record to the table experience_summaries: fields() pairs each column name with the
 * member that holds it, and adds the column's constraints and defaults.
 */
#pragma once
// The summary of one day's experience; one per date.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct ExperienceSummary {
  std::string ID;
  // Plain text in a unique column, so two spellings of the same day, such as 2024-1-5 and
  // 2024-01-05, count as different dates.
  std::string Date;
  int64_t TotalTasks = 0;
  double SuccessRate = 0;
  std::string KeyInsights;
  std::string CreatedAt;

  static constexpr std::string_view TableName() { return "experience_summaries"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &ExperienceSummary::ID).pk(),
        orm::text("date", &ExperienceSummary::Date).notNull().unique(),
        orm::integer("total_tasks", &ExperienceSummary::TotalTasks).defaultInt(0),
        orm::real("success_rate", &ExperienceSummary::SuccessRate).defaultReal(0),
        orm::text("key_insights", &ExperienceSummary::KeyInsights),
        orm::text("created_at", &ExperienceSummary::CreatedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
