/*
 * Holds the lookups that go with the Go token kinds: the text of a token, its binding strength as
 * a binary operator, and whether it belongs to the literal group. They are plain functions of the
 * token value with no shared state, so they can be called in any order. The precedence numbers
 * follow Go's operator levels, which differ from C's.
 */
#include "internal/service/skill/tools/go_token.h"

namespace orbilune::service::skill::tools::goexpr {

// The views point at string literals, so they stay valid for the whole run. The switch has no
// default, which lets a compiler that checks enum switches warn when a new token gets no case
// here.
std::string_view tokenName(Tok t) {
  switch (t) {
    case Tok::Illegal: return "ILLEGAL";
    case Tok::Eof: return "EOF";
    case Tok::Comment: return "COMMENT";
    case Tok::Ident: return "IDENT";
    case Tok::Int: return "INT";
    case Tok::Float: return "FLOAT";
    case Tok::Imag: return "IMAG";
    case Tok::Char: return "CHAR";
    case Tok::String: return "STRING";
    case Tok::Add: return "+";
    case Tok::Sub: return "-";
    case Tok::Mul: return "*";
    case Tok::Quo: return "/";
    case Tok::Rem: return "%";
    case Tok::And: return "&";
    case Tok::Or: return "|";
    case Tok::Xor: return "^";
    case Tok::Shl: return "<<";
    case Tok::Shr: return ">>";
    case Tok::AndNot: return "&^";
    case Tok::AddAssign: return "+=";
    case Tok::SubAssign: return "-=";
    case Tok::MulAssign: return "*=";
    case Tok::QuoAssign: return "/=";
    case Tok::RemAssign: return "%=";
    case Tok::AndAssign: return "&=";
    case Tok::OrAssign: return "|=";
    case Tok::XorAssign: return "^=";
    case Tok::ShlAssign: return "<<=";
    case Tok::ShrAssign: return ">>=";
    case Tok::AndNotAssign: return "&^=";
    case Tok::LAnd: return "&&";
    case Tok::LOr: return "||";
    case Tok::Arrow: return "<-";
    case Tok::Inc: return "++";
    case Tok::Dec: return "--";
    case Tok::Eql: return "==";
    case Tok::Lss: return "<";
    case Tok::Gtr: return ">";
    case Tok::Assign: return "=";
    case Tok::Not: return "!";
    case Tok::Neq: return "!=";
    case Tok::Leq: return "<=";
    case Tok::Geq: return ">=";
    case Tok::Define: return ":=";
    case Tok::Ellipsis: return "...";
    case Tok::LParen: return "(";
    case Tok::LBrack: return "[";
    case Tok::LBrace: return "{";
    case Tok::Comma: return ",";
    case Tok::Period: return ".";
    case Tok::RParen: return ")";
    case Tok::RBrack: return "]";
    case Tok::RBrace: return "}";
    case Tok::Semicolon: return ";";
    case Tok::Colon: return ":";
    case Tok::Tilde: return "~";
    case Tok::Break: return "break";
    case Tok::Case: return "case";
    case Tok::Chan: return "chan";
    case Tok::Const: return "const";
    case Tok::Continue: return "continue";
    case Tok::Default: return "default";
    case Tok::Defer: return "defer";
    case Tok::Else: return "else";
    case Tok::Fallthrough: return "fallthrough";
    case Tok::For: return "for";
    case Tok::Func: return "func";
    case Tok::Go: return "go";
    case Tok::Goto: return "goto";
    case Tok::If: return "if";
    case Tok::Import: return "import";
    case Tok::Interface: return "interface";
    case Tok::Map: return "map";
    case Tok::Package: return "package";
    case Tok::Range: return "range";
    case Tok::Return: return "return";
    case Tok::Select: return "select";
    case Tok::Struct: return "struct";
    case Tok::Switch: return "switch";
    case Tok::Type: return "type";
    case Tok::Var: return "var";
  }
  // Reached only by a value that matches no case, such as an integer cast to Tok.
  return "ILLEGAL";
}

// A higher number binds tighter: in 1 + 2 * 3 the * gives 5 and the + gives 4, so the product
// groups first.
int precedence(Tok t) {
  switch (t) {
    case Tok::LOr: return 1;
    case Tok::LAnd: return 2;
    case Tok::Eql: case Tok::Neq: case Tok::Lss: case Tok::Leq: case Tok::Gtr: case Tok::Geq: return 3;
    case Tok::Add: case Tok::Sub: case Tok::Or: case Tok::Xor: return 4;
    // Shifts and & share the level of *, unlike in C: 1 << 2 + 3 groups as (1 << 2) + 3, which is
    // 7.
    case Tok::Mul: case Tok::Quo: case Tok::Rem: case Tok::Shl: case Tok::Shr: case Tok::And: case Tok::AndNot:
      return 5;
    // Zero means not a binary operator, so it ranks below every real level. Tok::Not and
    // Tok::Assign end up here.
    default: return 0;
  }
}

// Identifiers count as literals here. The range test relies on the declaration order of Tok: a
// token placed between Ident and String would be accepted too.
bool isLiteral(Tok t) { return t >= Tok::Ident && t <= Tok::String; }

}  // namespace orbilune::service::skill::tools::goexpr
