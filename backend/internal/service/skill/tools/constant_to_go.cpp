/*
 * Maps a constant to a value and a Go type name, trying exact numeric forms first and falling back
 * to text typed "string".
 */
#include "internal/service/skill/tools/constant_to_go.h"

#include "pkg/platform/float_text.h"

namespace orbilune::service::skill::tools::goexpr {

GoValue constantValueToGo(const GoConstant& c) {
  using Kind = GoConstant::Kind;
  switch (c.kind()) {
    case Kind::Bool: return {platform::Value(*c.asBool()), "bool"};
    case Kind::String: return {platform::Value(*c.asText()), "string"};
    case Kind::Int:
      // Signed is tried before unsigned: 9223372036854775807 answers as int64, 9223372036854775808
      // as uint64, and 18446744073709551616 as decimal text.
      if (const auto i = c.exactInt()) return {platform::Value(*i), "int64"};
      if (const auto u = c.asUint64()) return {platform::Value::uint64(*u), "uint64"};
      return {platform::Value(c.decimalText()), "string"};
    case Kind::Real:
      if (const auto f = c.exactFloat()) return {platform::Value(*f), "float64"};
      return {platform::Value(c.realText()), "string"};
    case Kind::Complex: {
      std::string im = platform::formatFloatV(c.imagPart());
      // The imaginary part follows the real one directly, so it needs a sign of its own: 2 becomes
      // +2, while -2 stays.
      if (im[0] != '+' && im[0] != '-') im.insert(im.begin(), '+');
      return {platform::Value("(" + platform::formatFloatV(c.realPart()) + im + "i)"), "complex128"};
    }
    case Kind::Unknown: break;
  }
  return {platform::Value("unknown"), "string"};
}

}  // namespace orbilune::service::skill::tools::goexpr
