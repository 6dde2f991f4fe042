#pragma once
// A report on one of a project's tasks.
// No repository reads it yet: members are the stored types (times as their
// text) until one gives them their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct ProjectTaskReport {
  std::string ID;
  std::string ProjectID;
  std::string TaskID;
  std::string TaskType;
  std::string Status;
  int64_t Duration = 0;
  std::string Output;
  std::string Error;
  std::string Category;
  std::string Date;
  std::string GeneratedAt;

  static constexpr std::string_view TableName() { return "project_task_reports"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &ProjectTaskReport::ID).pk(),
        orm::text("project_id", &ProjectTaskReport::ProjectID).notNull().indexed(),
        orm::text("task_id", &ProjectTaskReport::TaskID).indexed(),
        orm::text("task_type", &ProjectTaskReport::TaskType).indexed(),
        orm::text("status", &ProjectTaskReport::Status).notNull(),
        orm::integer("duration", &ProjectTaskReport::Duration).defaultInt(0),
        orm::text("output", &ProjectTaskReport::Output),
        orm::text("error", &ProjectTaskReport::Error),
        orm::text("category", &ProjectTaskReport::Category).indexed(),
        orm::text("date", &ProjectTaskReport::Date).indexed(),
        orm::text("generated_at", &ProjectTaskReport::GeneratedAt).notNull()
    };
  }
};

}  // namespace orbilune::model
