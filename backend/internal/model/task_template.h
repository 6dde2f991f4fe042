#pragma once
// A task template: a named prompt with typed variables, from which tasks are
// made. Both the record and the row of task_templates: no column is NOT NULL
// or has a default, the variables are their stored text (see
// repository::ParseVariables), and the times are the driver's time text.

#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/text_time.h"
#include "pkg/platform/orm/field_table.h"

namespace orbilune::model {

struct TaskTemplate {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Type;
  std::string Variables;
  std::string Prompt;
  bool IsBuiltIn = false;
  DriverTime CreatedAt;
  DriverTime UpdatedAt;

  static constexpr std::string_view TableName() { return "task_templates"; }
  static constexpr auto fields() {
    namespace orm = platform::orm;
    return std::tuple{
        orm::text("id", &TaskTemplate::ID).pk(),
        orm::text("name", &TaskTemplate::Name),
        orm::text("description", &TaskTemplate::Description),
        orm::text("type", &TaskTemplate::Type),
        orm::text("variables", &TaskTemplate::Variables),
        orm::text("prompt", &TaskTemplate::Prompt),
        orm::numeric("is_built_in", &TaskTemplate::IsBuiltIn).json("is_builtin"),
        orm::text("created_at", &TaskTemplate::CreatedAt),
        orm::text("updated_at", &TaskTemplate::UpdatedAt)
    };
  }
};

}  // namespace orbilune::model
