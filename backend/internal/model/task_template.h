#pragma once
// A task template: a named prompt with typed variables, from which tasks are
// made. Both the record and the row of task_templates, and the API's form of
// one: no column is NOT NULL or has a default, the variables are one text
// column (a compact JSON array, see SerializeVariables) shown as their
// list, the times are the driver's time text, and strings are written
// HTML-escaped as the app's other resource answers are.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/model/text_time.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/field_table.h"
#include "pkg/platform/orm/mapper.h"

namespace orbilune::model {

// One placeholder of a template's prompt.
struct TemplateVariable {
  std::string Name;
  std::string Description;
  std::string Default;
  bool Required = false;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("name", &TemplateVariable::Name),
                      json::field("description", &TemplateVariable::Description),
                      json::field("default", &TemplateVariable::Default),
                      json::field("required", &TemplateVariable::Required)};
  }
  friend bool operator==(const TemplateVariable&, const TemplateVariable&) = default;
};

// The variables in their stored text. Empty text, null and text that does
// not decode as a list of variables give an empty list.
std::vector<TemplateVariable> ParseVariables(std::string_view text);
// A compact JSON array with the keys name, description, default and
// required in that order; an empty list is [].
std::string SerializeVariables(const std::vector<TemplateVariable>& variables);

struct TaskTemplate {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Type;
  std::vector<TemplateVariable> Variables;  // [] when it has none
  std::string Prompt;
  bool IsBuiltIn = false;
  DriverTime CreatedAt;
  DriverTime UpdatedAt;

  static constexpr auto kEscaping = platform::json::Escaping::Html;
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

namespace orbilune::platform::orm {
// SerializeVariables' text; a column that does not decode (ParseVariables)
// reads as no variables, never as an error.
template <>
struct Codec<std::vector<model::TemplateVariable>> {
  static Value encode(const std::vector<model::TemplateVariable>& v) { return Value(model::SerializeVariables(v)); }
  static Result<void> decode(const Cell& v, std::vector<model::TemplateVariable>& out);
};
}  // namespace orbilune::platform::orm
