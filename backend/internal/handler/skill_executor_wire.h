#pragma once
// The HTTP executor's wire records: the request, and the two answer lines.
// The answers' strings are written HTML-escaped, as clients have always
// received them.

#include <string>
#include <tuple>

#include "pkg/platform/json/field.h"
#include "pkg/platform/json/object_value.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/json/value_field.h"
#include "pkg/platform/value.h"

namespace orbilune::handler::skill_executor_wire {

namespace json = platform::json;

// Named in a type error as the executor's request always was.
inline constexpr std::string_view kRequestType = "service.SkillExecRequest";

struct ExecRequest {
  std::string SkillID;
  std::string Action;
  json::ObjectValue Params;
  static constexpr auto fields() {
    return std::tuple{json::field("skill_id", &ExecRequest::SkillID), json::field("action", &ExecRequest::Action),
                      json::field("params", &ExecRequest::Params)};
  }
};

// {"data": result}
struct DataLine {
  platform::Value data;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() { return std::tuple{json::field("data", &DataLine::data)}; }
};

// {"error": text}
struct ErrorLine {
  std::string error;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() { return std::tuple{json::field("error", &ErrorLine::error)}; }
};

}  // namespace orbilune::handler::skill_executor_wire
