#pragma once
// Parses one Go expression: literals, operators, calls, selectors, index
// and slice expressions, type assertions, conversions, composite literals and the type
// syntax they use, and function literals, whose bodies are only checked for
// balanced brackets.

#include <string_view>

#include "internal/service/skills/go_ast.h"
#include "pkg/platform/error.h"

namespace orbilune::service::skills::goexpr {

// How deeply constructs may nest (about three levels per parenthesis), so
// that no input can exhaust the stack.
inline constexpr int kMaxNesting = 1000;

// The tree, or an error whose text is "line:column: message". The
// tree's literal texts are views into src.
platform::Result<GoExpr> parseGoExpr(std::string_view src);

}  // namespace orbilune::service::skills::goexpr
