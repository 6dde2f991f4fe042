#pragma once
// A task template. No column is NOT NULL or has a default; the times hold the
// driver's time text.
// No repository reads it yet: members are the stored types (times as their
// text) until one gives them their own.

#include <string>
#include <string_view>
#include <tuple>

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
  std::string CreatedAt;
  std::string UpdatedAt;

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
        orm::numeric("is_built_in", &TaskTemplate::IsBuiltIn),
        orm::text("created_at", &TaskTemplate::CreatedAt),
        orm::text("updated_at", &TaskTemplate::UpdatedAt)
    };
  }
};

}  // namespace orbilune::model
