#pragma once
// The /task-templates routes' wire records. Strings are written
// HTML-escaped, as the other resource answers of the app are; the times are
// RFC 3339 with their fraction when it is not zero.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/model/text_time.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler::task_template_wire {

namespace json = platform::json;
inline constexpr auto kHtml = json::Escaping::Html;

// One placeholder of a template's prompt.
struct TemplateVariable {
  std::string name;
  std::string description;
  std::string default_value;
  bool required = false;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("name", &TemplateVariable::name),
                      json::field("description", &TemplateVariable::description),
                      json::field("default", &TemplateVariable::default_value),
                      json::field("required", &TemplateVariable::required)};
  }
};

// A template as every route shows it; variables [] when it has none.
struct TaskTemplate {
  std::string id;
  std::string name;
  std::string description;
  std::string type;
  std::vector<TemplateVariable> variables;
  std::string prompt;
  bool is_builtin = false;
  model::DriverTime created_at;
  model::DriverTime updated_at;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &TaskTemplate::id),
                      json::field("name", &TaskTemplate::name),
                      json::field("description", &TaskTemplate::description),
                      json::field("type", &TaskTemplate::type),
                      json::field("variables", &TaskTemplate::variables),
                      json::field("prompt", &TaskTemplate::prompt),
                      json::field("is_builtin", &TaskTemplate::is_builtin),
                      json::field("created_at", &TaskTemplate::created_at),
                      json::field("updated_at", &TaskTemplate::updated_at)};
  }
};

// The body of POST /task-templates and of PUT /task-templates/:id. An
// absent or null variables is none; a list, also an empty one, is the list.
// is_builtin is not read: no request makes or unmakes a built-in template.
struct TemplateRequest {
  std::string name;
  std::string description;
  std::string type;
  std::optional<std::vector<TemplateVariable>> variables;
  std::string prompt;
  static constexpr auto fields() {
    return std::tuple{json::field("name", &TemplateRequest::name),
                      json::field("description", &TemplateRequest::description),
                      json::field("type", &TemplateRequest::type),
                      json::field("variables", &TemplateRequest::variables),
                      json::field("prompt", &TemplateRequest::prompt)};
  }
};

}  // namespace orbilune::handler::task_template_wire
