#pragma once
// A workflow attached to a project, with its own configuration, an active
// flag and a priority. Its table comes from a file migration; the field
// table serves the row mapping and the JSON.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/raw_json_text.h"
#include "internal/model/text_time.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct WorkflowAssignment {
  std::string ID;
  std::string WorkflowID;
  std::string ProjectID;
  RawJsonText Config;  // stored as empty text when absent
  bool IsActive = false;
  int Priority = 0;
  Rfc3339Time CreatedAt;
  Rfc3339Time UpdatedAt;

  static constexpr std::string_view TableName() { return "workflow_assignments"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &WorkflowAssignment::ID).pk(),
        orm::text("workflow_id", &WorkflowAssignment::WorkflowID).notNull().indexed(),
        orm::text("project_id", &WorkflowAssignment::ProjectID).notNull().indexed(),
        orm::text("config", &WorkflowAssignment::Config).omitEmpty(),
        orm::numeric("is_active", &WorkflowAssignment::IsActive).defaultBool(true),
        orm::integer("priority", &WorkflowAssignment::Priority).defaultInt(0),
        orm::text("created_at", &WorkflowAssignment::CreatedAt).notNull(),
        orm::text("updated_at", &WorkflowAssignment::UpdatedAt).notNull(),
    };
  }
};

}  // namespace orbilune::model
