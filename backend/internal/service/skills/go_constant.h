#pragma once
// Constant values of Go expressions, as the evaluator sees them: exact
// integers of any size, reals (a float64, an exact rational, or a wide
// binary float for literals beyond the exact range), complex numbers from
// imaginary literals, texts, booleans and the unknown value. The big-number
// parts stay inside the .cpp files.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/service/skills/go_token.h"

namespace orbilune::service::skills::goexpr {

class GoConstant {
 public:
  enum class Kind { Int, Real, Complex, String, Bool, Unknown };

  // The constant of a basic literal (Int, Float, Imag, Char or String
  // token). A float literal with a whole value is an integer; beyond
  // the exponent bound (2^±4096) it stays a wide float rather
  // than an exact rational of unbounded size.
  static GoConstant fromLiteral(Tok kind, std::string_view lit);

  static GoConstant fromInt64(int64_t v);
  static GoConstant fromUint64(uint64_t v);
  // Infinities and NaN give the unknown value; -0 becomes 0.
  static GoConstant fromDouble(double v);
  static GoConstant text(std::string s);
  static GoConstant boolean(bool b);
  static GoConstant unknown();

  Kind kind() const;

  // An integer or real that a float64 represents exactly.
  std::optional<double> exactFloat() const;
  // An integer in the signed 64-bit range.
  std::optional<int64_t> exactInt() const;
  // An integer in the unsigned 64-bit range.
  std::optional<uint64_t> asUint64() const;
  const std::string* asText() const;
  std::optional<bool> asBool() const;

  // An integer's decimal digits.
  std::string decimalText() const;
  // A real's text: at most six significant digits
  // ("0.1", "1e+999999999").
  std::string realText() const;
  // A complex number's parts, rounded to float64.
  double realPart() const;
  double imagPart() const;

  struct Rep;
  friend GoConstant wrapRep(std::shared_ptr<const Rep> rep);

 private:
  explicit GoConstant(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  std::shared_ptr<const Rep> rep_;
};

}  // namespace orbilune::service::skills::goexpr
