#pragma once
// The small text languages of workflow nodes: prompt templates with
// {{.name}} placeholders, and the branch expressions of condition nodes.

#include <string>
#include <string_view>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service {

// {{.name}} (white space allowed inside the braces, and a dotted chain
// such as {{.a.b}} into nested maps) prints the variable in its %v form; a
// missing or null one prints "<no value>". Any other action, an unclosed
// one or a chain through a value that is not a map makes the whole text
// come back unchanged.
std::string renderTemplate(std::string_view text, const platform::Value::Map& variables);

// The condition node's plain replacement: every "{{name}}" (no dot) of
// every variable becomes the variable's %v form, null as "<nil>".
std::string substituteVariables(std::string_view expression, const platform::Value::Map& variables);

// "<left> op <right>" with the first of >=, <=, ==, !=, >, < found in the
// text; without one, "true"/"1" and "false"/"0" in any case. Anything else
// fails with "cannot evaluate expression: <lower-cased text>".
platform::Result<bool> evaluateExpression(std::string_view expression);

// Numbers when both sides read as decimal floating point; otherwise ==
// and != compare the texts, and an ordering fails with
// "unsupported operation: <op>".
platform::Result<bool> compareValues(std::string_view left, std::string_view right, std::string_view op);

}  // namespace orbilune::service
