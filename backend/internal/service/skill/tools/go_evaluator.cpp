/*
 * Folds a parsed expression into one constant by walking the flat tree from its root. evalNode
 * reads literals through GoConstant::fromLiteral, evaluates operands first and hands the results
 * to evalUnary or evalBinary. An operand without a value (nullopt) leaves the whole expression
 * without one, whereas the unknown constant is a value of its own that the logic operators still
 * accept. Binary operators that have both a float64 and an int64 reading try float64 first.
 */
#include "internal/service/skill/tools/go_evaluator.h"

#include <cstdint>
#include <string>

namespace orbilune::service::skill::tools::goexpr {

namespace {

using Kind = GoConstant::Kind;

// Wrapping 64-bit arithmetic, done on unsigned values to stay defined.
int64_t wrap(uint64_t v) { return static_cast<int64_t>(v); }
uint64_t bits(int64_t v) { return static_cast<uint64_t>(v); }

// A boolean operand of "&&" or "||": the unknown value reads as false.
std::optional<bool> logical(const GoConstant& c) {
  // Unknown arises for instance from 0x1p1023 * 2, whose float64 product is infinite. A number or
  // a string gives nullopt instead.
  if (c.kind() == Kind::Unknown) return false;
  return c.asBool();
}

std::optional<GoConstant> evalNode(const GoExpr& expr, int32_t index) {
  if (index < 0) return std::nullopt;
  const Node& n = expr.nodes[index];
  switch (n.kind) {
    case NodeKind::BasicLit: return GoConstant::fromLiteral(n.op, n.lit);
    case NodeKind::Paren: return evalNode(expr, n.x);
    case NodeKind::Unary: {
      const auto x = evalNode(expr, n.x);
      if (!x) return std::nullopt;
      return evalUnary(n.op, *x);
    }
    case NodeKind::Binary: {
      // Both sides are evaluated before the operator is looked at, so (1 > 2) && f has no value
      // even though its left side would decide it.
      const auto x = evalNode(expr, n.x);
      const auto y = evalNode(expr, n.y);
      if (!x || !y) return std::nullopt;
      return evalBinary(n.op, *x, *y);
    }
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<GoConstant> evalGoConstant(const GoExpr& expr) { return evalNode(expr, expr.root); }

std::optional<GoConstant> evalUnary(Tok op, const GoConstant& x) {
  switch (op) {
    case Tok::Sub:
      // The integer reading goes first so that -5 stays an Int and remains usable with % and
      // shifts. 9223372036854775808 doesn't fit int64_t but is exactly 2^63 as a float64, so its
      // negation is a Real.
      if (const auto i = x.exactInt()) return GoConstant::fromInt64(wrap(0 - bits(*i)));
      if (const auto f = x.exactFloat()) return GoConstant::fromDouble(-*f);
      return std::nullopt;
    case Tok::Xor:
      // Complements 64 unsigned bits: ^0 gives 18446744073709551615, and a negative operand has no
      // value.
      if (const auto u = x.asUint64()) return GoConstant::fromUint64(~*u);
      return std::nullopt;
    case Tok::Not:
      if (x.kind() == Kind::Unknown) return GoConstant::boolean(true);
      if (const auto b = x.asBool()) return GoConstant::boolean(!*b);
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<GoConstant> evalBinary(Tok op, const GoConstant& x, const GoConstant& y) {
  const auto fx = x.exactFloat(), fy = y.exactFloat();
  const auto ix = x.exactInt(), iy = y.exactInt();
  // Small integers pass both tests and take the float64 branch, so 1 + 2 gives a Real 3, which a
  // later % doesn't accept. The int64 branch serves integers that float64 can't hold:
  // 9007199254740993 + 1 is computed there as 9007199254740994.
  const bool floats = fx && fy;
  const bool ints = ix && iy;
  const std::string* tx = x.asText();
  const std::string* ty = y.asText();

  switch (op) {
    case Tok::Add:
      if (floats) return GoConstant::fromDouble(*fx + *fy);
      if (ints) return GoConstant::fromInt64(wrap(bits(*ix) + bits(*iy)));
      if (tx && ty) return GoConstant::text(*tx + *ty);
      return std::nullopt;
    case Tok::Sub:
      if (floats) return GoConstant::fromDouble(*fx - *fy);
      if (ints) return GoConstant::fromInt64(wrap(bits(*ix) - bits(*iy)));
      return std::nullopt;
    case Tok::Mul:
      if (floats) return GoConstant::fromDouble(*fx * *fy);
      if (ints) return GoConstant::fromInt64(wrap(bits(*ix) * bits(*iy)));
      return std::nullopt;
    case Tok::Quo:
      if (floats && *fy != 0) return GoConstant::fromDouble(*fx / *fy);
      return std::nullopt;
    case Tok::Rem:
      if (!ints || *iy == 0) return std::nullopt;
      if (*iy == -1) return GoConstant::fromInt64(0);  // avoids the overflow of min % -1
      return GoConstant::fromInt64(*ix % *iy);
    case Tok::And:
      if (ints) return GoConstant::fromInt64(*ix & *iy);
      return std::nullopt;
    case Tok::Or:
      if (ints) return GoConstant::fromInt64(*ix | *iy);
      return std::nullopt;
    case Tok::Xor:
      if (ints) return GoConstant::fromInt64(*ix ^ *iy);
      return std::nullopt;
    case Tok::Shl:
      if (!ints || *iy < 0) return std::nullopt;
      // Shifting a 64-bit value by 64 or more is undefined in C++, so the result is given
      // directly.
      if (*iy >= 64) return GoConstant::fromInt64(0);
      return GoConstant::fromInt64(wrap(bits(*ix) << *iy));
    case Tok::Shr:
      if (!ints || *iy < 0) return std::nullopt;
      // Clamping to 63 keeps the sign fill: -8 >> 100 gives -1.
      return GoConstant::fromInt64(*ix >> (*iy >= 64 ? 63 : *iy));
    case Tok::LAnd: {
      const auto l = logical(x);
      if (!l) return std::nullopt;
      // A false left side settles it without looking at y's kind: (1 > 2) && 3 is false, but (1 <
      // 2) && 3 has no value.
      if (!*l) return GoConstant::boolean(false);
      const auto r = logical(y);
      if (!r) return std::nullopt;
      return GoConstant::boolean(*r);
    }
    case Tok::LOr: {
      const auto l = logical(x);
      if (!l) return std::nullopt;
      if (*l) return GoConstant::boolean(true);
      const auto r = logical(y);
      if (!r) return std::nullopt;
      return GoConstant::boolean(*r);
    }
    case Tok::Eql:
      if (floats) return GoConstant::boolean(*fx == *fy);
      if (ints) return GoConstant::boolean(*ix == *iy);
      if (tx && ty) return GoConstant::boolean(*tx == *ty);
      return std::nullopt;
    case Tok::Neq:
      if (floats) return GoConstant::boolean(*fx != *fy);
      if (ints) return GoConstant::boolean(*ix != *iy);
      return std::nullopt;
    case Tok::Lss:
      if (floats) return GoConstant::boolean(*fx < *fy);
      return std::nullopt;
    case Tok::Gtr:
      if (floats) return GoConstant::boolean(*fx > *fy);
      return std::nullopt;
    case Tok::Leq:
      if (floats) return GoConstant::boolean(*fx <= *fy);
      return std::nullopt;
    case Tok::Geq:
      if (floats) return GoConstant::boolean(*fx >= *fy);
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace orbilune::service::skill::tools::goexpr
