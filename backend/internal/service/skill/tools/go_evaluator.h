#pragma once
// Evaluates a parsed Go expression when it is built from literals,
// parentheses and operators only. The rules are this tool's own, not Go's
// typed arithmetic: "+", "-", "*" and "/" on operands that a float64 holds
// exactly are float64 operations; integer rules wrap at 64 bits; booleans
// come only from comparisons and logic.

#include <optional>

#include "internal/service/skill/tools/go_ast.h"
#include "internal/service/skill/tools/go_constant.h"

namespace orbilune::service::skill::tools::goexpr {

// The constant of the whole tree, or nullopt ("no value") when some node
// is not a literal, a parenthesis or an operator the rules cover.
std::optional<GoConstant> evalGoConstant(const GoExpr& expr);

std::optional<GoConstant> evalUnary(Tok op, const GoConstant& x);
std::optional<GoConstant> evalBinary(Tok op, const GoConstant& x, const GoConstant& y);

}  // namespace orbilune::service::skill::tools::goexpr
