#pragma once
// The syntax tree of one Go expression, kept flat: nodes live in one vector
// and name their operands by index, so a deep tree is freed without
// recursion. Only literals, parentheses and operators keep their operands;
// the evaluator gives every other node no value.

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/service/skill/tools/go_token.h"

namespace orbilune::service::skill::tools::goexpr {

enum class NodeKind : uint8_t {
  Bad, BasicLit, Ident, Paren, Unary, Binary, Star, Selector, Index, Slice, TypeAssert, Call,
  CompositeLit, FuncLit, FuncType, ArrayType, StructType, MapType, ChanType, InterfaceType, Ellipsis,
};

struct Node {
  NodeKind kind = NodeKind::Bad;
  Tok op = Tok::Illegal;  // the operator, or the literal's token kind
  int32_t x = -1;         // operand (Paren, Unary, Binary left)
  int32_t y = -1;         // right operand of Binary
  uint32_t pos = 0;       // byte offset where the node starts
  std::string_view lit;   // literal text, a view into the parsed source
};

struct GoExpr {
  std::vector<Node> nodes;
  int32_t root = -1;
};

}  // namespace orbilune::service::skill::tools::goexpr
