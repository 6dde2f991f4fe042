#pragma once
// Tokens of the Go language, as its scanner names them.

#include <cstdint>
#include <string_view>

namespace orbilune::service::skills::goexpr {

enum class Tok : uint8_t {
  Illegal, Eof, Comment,
  // literals
  Ident, Int, Float, Imag, Char, String,
  // operators and delimiters
  Add, Sub, Mul, Quo, Rem,
  And, Or, Xor, Shl, Shr, AndNot,
  AddAssign, SubAssign, MulAssign, QuoAssign, RemAssign,
  AndAssign, OrAssign, XorAssign, ShlAssign, ShrAssign, AndNotAssign,
  LAnd, LOr, Arrow, Inc, Dec,
  Eql, Lss, Gtr, Assign, Not,
  Neq, Leq, Geq, Define, Ellipsis,
  LParen, LBrack, LBrace, Comma, Period,
  RParen, RBrack, RBrace, Semicolon, Colon,
  Tilde,
  // keywords
  Break, Case, Chan, Const, Continue, Default, Defer, Else, Fallthrough,
  For, Func, Go, Goto, If, Import, Interface, Map, Package, Range,
  Return, Select, Struct, Switch, Type, Var,
};

// The token's printed name: an operator or keyword as written, a class of
// token in capitals ("+", "func", "EOF", "IDENT").
std::string_view tokenName(Tok t);

// Binary operator precedence (5 binds tightest); 0 for every other token.
int precedence(Tok t);

bool isLiteral(Tok t);

}  // namespace orbilune::service::skills::goexpr
