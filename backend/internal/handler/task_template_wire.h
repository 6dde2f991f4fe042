#pragma once
// The /task-templates routes' request body; the answers are the templates
// themselves (model/task_template.h).

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/model/task_template.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler::task_template_wire {

namespace json = platform::json;
inline constexpr auto kHtml = json::Escaping::Html;

// The body of POST /task-templates and of PUT /task-templates/:id. An
// absent or null variables is none; a list, also an empty one, is the list.
// is_builtin is not read: no request makes or unmakes a built-in template.
struct TemplateRequest {
  std::string name;
  std::string description;
  std::string type;
  std::optional<std::vector<model::TemplateVariable>> variables;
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
