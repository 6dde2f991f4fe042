/*
 * Holds the values of Go constants and turns literal text into them. fromLiteral picks a reader by
 * token kind, and the readers end in small factories that fill a Rep, which is const once wrapped.
 * Numbers stay exact as far as possible: whole literals become Int, bounded fractions a Rational,
 * and huge or tiny floats a 512-bit Wide. exactFloat, exactInt and asUint64 answer only when the
 * value fits without loss, which is how the evaluator picks its arithmetic. MPFR work on extreme
 * exponents needs a live WideExponents.
 */
#include "internal/service/skill/tools/go_constant.h"

#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "pkg/platform/float_text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::skill::tools::goexpr {

// The GMP and MPFR representation, which stays inside this file.

// The wide floats' precision in bits, and the binary exponent bound within
// which a float literal stays an exact rational.
inline constexpr mpfr_prec_t kWidePrecision = 512;
inline constexpr mpfr_exp_t kMaxExactExponent = 4 << 10;

// Widens MPFR's exponent range on this thread for as long as it lives, so
// literals like 1e999999999 neither overflow nor underflow. MPFR keeps the
// range per thread.
class WideExponents {
 public:
  // Saves the range it finds, so guards can nest: when realText holds one and calls floatText, the
  // inner guard restores the wide range and the outer one brings back the thread's former range.
  WideExponents() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }
  ~WideExponents() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  WideExponents(const WideExponents&) = delete;
  WideExponents& operator=(const WideExponents&) = delete;

 private:
  mpfr_exp_t emin_;
  mpfr_exp_t emax_;
};

// Owns one MPFR number of kWidePrecision bits. Copying is off because a bitwise copy of mpfr_t
// would clear the same limbs twice; constants share a finished number through shared_ptr<const
// BigFloat> instead. A new BigFloat holds NaN until something is set.
class BigFloat {
 public:
  BigFloat() { mpfr_init2(v_, kWidePrecision); }
  ~BigFloat() { mpfr_clear(v_); }
  BigFloat(const BigFloat&) = delete;
  BigFloat& operator=(const BigFloat&) = delete;
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

 private:
  mpfr_t v_;
};

// One value of any kind, where kind tells which fields count: integer for Int, re and im for
// Complex, text for String, boolean for Bool. For Real, realForm further picks float64, rational
// or wide. The other fields keep their defaults, and a default Rep is the unknown value.
struct GoConstant::Rep {
  enum class RealForm { Float64, Rational, Wide };

  Kind kind = Kind::Unknown;
  mpz_class integer;
  RealForm realForm = RealForm::Float64;
  double float64 = 0;
  mpq_class rational;
  std::shared_ptr<const BigFloat> wide;
  double re = 0;
  double im = 0;
  std::string text;
  bool boolean = false;
};

GoConstant wrapRep(std::shared_ptr<const GoConstant::Rep> rep);

GoConstant integerConstant(mpz_class z);
GoConstant rationalConstant(mpq_class q);  // whole values become integers
GoConstant wideConstant(std::shared_ptr<const BigFloat> f);
GoConstant complexConstant(double re, double im);

// The nearest float64 of a real or integer constant's value.
double nearestDouble(const GoConstant::Rep& rep);

namespace {

using Rep = GoConstant::Rep;

mpz_class mpzFromUint64(uint64_t v) {
  mpz_class z;
  mpz_import(z.get_mpz_t(), 1, 1, sizeof v, 0, 0, &v);
  return z;
}

// Refuses negatives and anything over 64 bits before exporting, because mpz_export drops the sign
// and would write past the single word. For zero it writes no word at all, so out must start at 0.
std::optional<uint64_t> mpzToUint64(const mpz_class& z) {
  if (sgn(z) < 0 || mpz_sizeinbase(z.get_mpz_t(), 2) > 64) return std::nullopt;
  uint64_t out = 0;
  size_t count = 0;
  mpz_export(&out, &count, 1, sizeof out, 0, 0, z.get_mpz_t());
  return out;
}

// m * 2^exp2 as a float64 when that is exact (m odd or zero).
std::optional<double> exactBinary(const mpz_class& m, long exp2) {
  if (sgn(m) == 0) return 0.0;
  // The bit length ignores the sign, so negative values take the same path. With m odd it is the
  // true count of significant bits; an even m would be counted too long and could be refused
  // needlessly.
  const long bits = static_cast<long>(mpz_sizeinbase(m.get_mpz_t(), 2));
  // 53 significant bits, the lowest at or above 2^-1074, the value below 2^1024.
  if (bits > 53 || exp2 < -1074 || exp2 + bits > 1024) return std::nullopt;
  return std::ldexp(m.get_d(), static_cast<int>(exp2));
}

// Splits z into an odd part and a power of two, so that trailing zeros don't count against the 53
// bits. 12 has two trailing zero bits, giving 3 * 2^2; 2^53 + 1 is odd with 54 bits and has no
// exact float64.
std::optional<double> exactIntegerFloat(const mpz_class& z) {
  if (sgn(z) == 0) return 0.0;
  const mp_bitcnt_t zeros = mpz_scan1(z.get_mpz_t(), 0);
  mpz_class odd;
  mpz_fdiv_q_2exp(odd.get_mpz_t(), z.get_mpz_t(), zeros);
  return exactBinary(odd, static_cast<long>(zeros));
}

// Needs q in lowest terms, which rationalConstant's canonicalize provides. Then only a
// power-of-two denominator can be exact: 3/8 has a denominator of 4 bits, so k is 3 and the result
// is 0.375, while 1/10 is refused.
std::optional<double> exactRationalFloat(const mpq_class& q) {
  const mpz_class& den = q.get_den();
  if (mpz_popcount(den.get_mpz_t()) != 1) return std::nullopt;  // not a power of two
  const long k = static_cast<long>(mpz_sizeinbase(den.get_mpz_t(), 2)) - 1;
  return exactBinary(q.get_num(), -k);
}

std::string printfDouble(const char* format, double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, x);
  return buf;
}

// A float value's decimal approximation (at most six significant digits).
std::string floatText(mpfr_srcptr f) {
  WideExponents wide;
  if (mpfr_inf_p(f)) return mpfr_signbit(f) ? "-Inf" : "+Inf";
  const double x = mpfr_get_d(f, MPFR_RNDN);
  if ((mpfr_zero_p(f) != 0) == (x == 0) && !std::isinf(x)) {
    std::string s = printfDouble("%.6g", x);
    // A fraction must not read as a whole number.
    if (!mpfr_integer_p(f) && s.find('.') == std::string::npos) s = platform::formatFloatV(x);
    return s;
  }
  // Out of float64 range: f ~ m * 10^e, worked out approximately.
  long exp = 0;
  // Turns the binary exponent into a decimal one. For 2^4999, m is 0.5 and exp is 5000, so d is
  // about 1505.15, e is 1505 and m becomes about 0.706; the correction below makes that 7.06 and
  // 1504.
  double m = mpfr_get_d_2exp(&exp, f, MPFR_RNDN);  // 0.5 <= |m| < 1
  const double d = static_cast<double>(exp) * 0.30102999566398119521;  // log10(2)
  auto e = static_cast<int64_t>(d);
  m *= std::pow(10.0, d - static_cast<double>(e));
  // The bound sits just below 1 because %.6g rounds: 0.9999997 prints as 1, but multiplied by ten
  // it would print as 10.
  if (const double am = std::fabs(m); am < 1 - 0.5e-6) {
    m *= 10;
    --e;
  } else if (am >= 10) {
    m /= 10;
    ++e;
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.6ge%+lld", m, static_cast<long long>(e));
  return buf;
}

}  // namespace

GoConstant wrapRep(std::shared_ptr<const Rep> rep) { return GoConstant(std::move(rep)); }

GoConstant integerConstant(mpz_class z) {
  auto rep = std::make_shared<Rep>();
  rep->kind = GoConstant::Kind::Int;
  rep->integer = std::move(z);
  return wrapRep(std::move(rep));
}

// Lowest terms are needed both for the whole-number test and for exactRationalFloat. The literal
// 2.50e1 therefore ends as the Int 25 and can be used where the evaluator requires integers.
GoConstant rationalConstant(mpq_class q) {
  q.canonicalize();
  if (q.get_den() == 1) return integerConstant(q.get_num());
  auto rep = std::make_shared<Rep>();
  rep->kind = GoConstant::Kind::Real;
  rep->realForm = Rep::RealForm::Rational;
  rep->rational = std::move(q);
  return wrapRep(std::move(rep));
}

GoConstant wideConstant(std::shared_ptr<const BigFloat> f) {
  auto rep = std::make_shared<Rep>();
  rep->kind = GoConstant::Kind::Real;
  rep->realForm = Rep::RealForm::Wide;
  rep->wide = std::move(f);
  return wrapRep(std::move(rep));
}

GoConstant complexConstant(double re, double im) {
  auto rep = std::make_shared<Rep>();
  rep->kind = GoConstant::Kind::Complex;
  rep->re = re;
  rep->im = im;
  return wrapRep(std::move(rep));
}

// Takes Int and Real values only. Exact cases return early; the others are rounded to 512 bits
// first and then to float64, so a magnitude too large for float64 comes out as infinity.
double nearestDouble(const Rep& rep) {
  if (rep.kind == GoConstant::Kind::Int) {
    if (auto d = exactIntegerFloat(rep.integer)) return *d;
  } else if (rep.kind == GoConstant::Kind::Real && rep.realForm == Rep::RealForm::Float64) {
    return rep.float64;
  }
  WideExponents wide;
  BigFloat f;
  if (rep.kind == GoConstant::Kind::Int) {
    mpfr_set_z(f.get(), rep.integer.get_mpz_t(), MPFR_RNDN);
  } else if (rep.realForm == Rep::RealForm::Rational) {
    mpfr_set_q(f.get(), rep.rational.get_mpq_t(), MPFR_RNDN);
  } else if (rep.wide) {
    mpfr_set(f.get(), rep.wide->get(), MPFR_RNDN);
  }
  return mpfr_get_d(f.get(), MPFR_RNDN);
}

GoConstant GoConstant::fromInt64(int64_t v) {
  const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  mpz_class z = mpzFromUint64(magnitude);
  if (v < 0) z = -z;
  return integerConstant(std::move(z));
}

GoConstant GoConstant::fromUint64(uint64_t v) { return integerConstant(mpzFromUint64(v)); }

// Infinity and NaN have no constant form, so an overflowing float64 result becomes the unknown
// value. The result is a Real even when v is whole, so exactInt on it gives nothing.
GoConstant GoConstant::fromDouble(double v) {
  if (std::isinf(v) || std::isnan(v)) return unknown();
  auto rep = std::make_shared<Rep>();
  rep->kind = Kind::Real;
  rep->realForm = Rep::RealForm::Float64;
  rep->float64 = v == 0 ? 0.0 : v;
  return GoConstant(std::move(rep));
}

GoConstant GoConstant::text(std::string s) {
  auto rep = std::make_shared<Rep>();
  rep->kind = Kind::String;
  rep->text = std::move(s);
  return GoConstant(std::move(rep));
}

GoConstant GoConstant::boolean(bool b) {
  auto rep = std::make_shared<Rep>();
  rep->kind = Kind::Bool;
  rep->boolean = b;
  return GoConstant(std::move(rep));
}

GoConstant GoConstant::unknown() {
  static const auto kUnknown = std::make_shared<const Rep>();
  return GoConstant(kUnknown);
}

GoConstant::Kind GoConstant::kind() const { return rep_->kind; }

// Answers only for a value that float64 holds without rounding: the literal 0.5 gives 0.5, while
// 0.1 gives nothing. A Real made by fromDouble is exact by definition.
std::optional<double> GoConstant::exactFloat() const {
  if (rep_->kind == Kind::Int) return exactIntegerFloat(rep_->integer);
  if (rep_->kind != Kind::Real) return std::nullopt;
  switch (rep_->realForm) {
    case Rep::RealForm::Float64: return rep_->float64;
    case Rep::RealForm::Rational: return exactRationalFloat(rep_->rational);
    case Rep::RealForm::Wide: return std::nullopt;  // beyond 2^±4096, far outside float64
  }
  return std::nullopt;
}

std::optional<int64_t> GoConstant::exactInt() const {
  if (rep_->kind != Kind::Int) return std::nullopt;
  const mpz_class& z = rep_->integer;
  if (sgn(z) >= 0) {
    const auto u = mpzToUint64(z);
    if (!u || *u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(*u);
  }
  const mpz_class magnitude = -z;
  const auto u = mpzToUint64(magnitude);
  // A negative value may be one larger in magnitude than a positive one: 2^63 is let through, and
  // 0 - 2^63 converts to INT64_MIN.
  if (!u || *u > (uint64_t{1} << 63)) return std::nullopt;
  return static_cast<int64_t>(0 - *u);
}

std::optional<uint64_t> GoConstant::asUint64() const {
  if (rep_->kind != Kind::Int) return std::nullopt;
  return mpzToUint64(rep_->integer);
}

const std::string* GoConstant::asText() const { return rep_->kind == Kind::String ? &rep_->text : nullptr; }

std::optional<bool> GoConstant::asBool() const {
  if (rep_->kind != Kind::Bool) return std::nullopt;
  return rep_->boolean;
}

std::string GoConstant::decimalText() const { return rep_->integer.get_str(10); }

// Expects a Real and brings each form to an MPFR number, so that floatText is the one place that
// formats. Setting from a float64 loses nothing at 512 bits; a rational such as 1/3 is rounded far
// below the six digits shown.
std::string GoConstant::realText() const {
  if (rep_->realForm == Rep::RealForm::Wide && rep_->wide) return floatText(rep_->wide->get());
  WideExponents wide;
  BigFloat f;
  if (rep_->realForm == Rep::RealForm::Rational) {
    mpfr_set_q(f.get(), rep_->rational.get_mpq_t(), MPFR_RNDN);
  } else {
    mpfr_set_d(f.get(), rep_->float64, MPFR_RNDN);
  }
  return floatText(f.get());
}

double GoConstant::realPart() const { return rep_->re; }
double GoConstant::imagPart() const { return rep_->im; }

// Basic literals (integer, float, imaginary, rune, string) to constants.

namespace {

std::string withoutSeparators(std::string_view lit) {
  std::string s;
  s.reserve(lit.size());
  for (char c : lit) {
    if (c != '_') s += c;
  }
  return s;
}

bool hasPrefix(std::string_view s, char letter) {
  return s.size() >= 2 && s[0] == '0' && (s[1] | 0x20) == letter;
}

// An integer literal: decimal, 0x, 0o, 0b, or a leading 0 for octal.
std::optional<mpz_class> integerValue(std::string_view lit, bool leadingZeroIsOctal) {
  const std::string s = withoutSeparators(lit);
  int base = 10;
  size_t skip = 0;
  if (hasPrefix(s, 'x')) {
    base = 16;
    skip = 2;
  } else if (hasPrefix(s, 'o')) {
    base = 8;
    skip = 2;
  } else if (hasPrefix(s, 'b')) {
    base = 2;
    skip = 2;
  } else if (leadingZeroIsOctal && s.size() > 1 && s[0] == '0') {
    // A lone 0 stays decimal, because skipping it would leave no digits. 017 is read as 15 here,
    // and 08 fails in set_str below as 8 isn't an octal digit.
    base = 8;
    skip = 1;
  }
  mpz_class z;
  if (skip >= s.size() || z.set_str(s.substr(skip), base) != 0) return std::nullopt;
  return z;
}

// Reads decimal digits of an exponent; saturates far beyond any value that
// can reach the exact path.
long long exponentValue(std::string_view digits) {
  bool negative = false;
  size_t i = 0;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
  long long v = 0;
  for (; i < digits.size(); ++i) {
    v = v * 10 + (digits[i] - '0');
    if (v > 1'000'000'000'000LL) v = 1'000'000'000'000LL;
  }
  return negative ? -v : v;
}

// The exact value of a float literal (separators removed) whose magnitude
// is known to be in the bounded range.
mpq_class exactFloatValue(const std::string& s) {
  // Collects all digits as one integer and moves the point afterwards. 1.25e3 gives mantissa 125,
  // two fraction digits and shift 3 - 2 = 1, so 1250. In hex each fraction digit is worth four
  // bits: 0x1.8p1 gives 24 with shift 1 - 4 = -3, so 3.
  const bool hex = hasPrefix(s, 'x');
  size_t i = hex ? 2 : 0;
  std::string mantissa;
  long long fractionDigits = 0;
  bool inFraction = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.') {
      inFraction = true;
    } else if (hex ? (c | 0x20) == 'p' : (c | 0x20) == 'e') {
      break;
    } else {
      mantissa += c;
      if (inFraction) ++fractionDigits;
    }
  }
  const long long exp = i < s.size() ? exponentValue(std::string_view(s).substr(i + 1)) : 0;
  mpz_class m;
  if (mantissa.empty() || m.set_str(mantissa, hex ? 16 : 10) != 0) m = 0;
  mpq_class q(m);
  if (hex) {
    const long long shift = exp - 4 * fractionDigits;
    if (shift >= 0) {
      mpq_mul_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(shift));
    } else {
      mpq_div_2exp(q.get_mpq_t(), q.get_mpq_t(), static_cast<mp_bitcnt_t>(-shift));
    }
  } else {
    const long long shift = exp - fractionDigits;
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(shift >= 0 ? shift : -shift));
    if (shift >= 0) {
      q *= p;
    } else {
      q /= p;
    }
  }
  return q;
}

// A float literal: exact within the exponent bound (2^±4096), a wide
// float beyond it, unknown when even that overflows.
GoConstant floatValue(std::string_view lit) {
  const std::string s = withoutSeparators(lit);
  WideExponents wide;
  auto f = std::make_shared<BigFloat>();
  char* end = nullptr;
  // MPFR reads the literal first, which gives its magnitude before any exact power is built, and
  // also the wide result if one is needed. Base 0 accepts the 0x prefix; otherwise base 10 is
  // forced so that a leading 0 has no meaning.
  mpfr_strtofr(f->get(), s.c_str(), &end, hasPrefix(s, 'x') ? 0 : 10, MPFR_RNDN);
  if (end == nullptr || *end != '\0' || mpfr_nan_p(f->get()) || mpfr_inf_p(f->get())) return GoConstant::unknown();
  // Zero must leave before the exponent test: mpfr_get_exp has no meaning for it, and 0e999999999
  // must not reach exactFloatValue, which would build the full power of ten.
  if (mpfr_zero_p(f->get())) return integerConstant(mpz_class(0));
  const mpfr_exp_t e = mpfr_get_exp(f->get());
  // 1e1000 has a binary exponent of 3322 and stays exact; 1e2000, at 6644, becomes a wide float.
  if (-kMaxExactExponent < e && e < kMaxExactExponent) return rationalConstant(exactFloatValue(s));
  return wideConstant(std::move(f));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// One character or escape of a quoted literal at s[i], advancing i. Bytes
// from \x and octal escapes are raw; \u and \U give a code point. The
// scanner has already checked every escape.
struct Unquoted {
  char32_t value;
  bool rawByte;
};

Unquoted unquoteOne(std::string_view s, size_t& i) {
  if (s[i] != '\\') {
    const platform::DecodedRune r = platform::decodeRune(s.substr(i));
    i += r.width;
    return {r.rune, false};
  }
  const char c = s[i + 1];
  i += 2;
  switch (c) {
    case 'a': return {'\a', false};
    case 'b': return {'\b', false};
    case 'f': return {'\f', false};
    case 'n': return {'\n', false};
    case 'r': return {'\r', false};
    case 't': return {'\t', false};
    case 'v': return {'\v', false};
    case 'x': {
      const auto v = static_cast<char32_t>(hexValue(s[i]) * 16 + hexValue(s[i + 1]));
      i += 2;
      return {v, true};
    }
    case 'u':
    case 'U': {
      const int n = c == 'u' ? 4 : 8;
      char32_t v = 0;
      for (int k = 0; k < n; ++k) v = v * 16 + static_cast<char32_t>(hexValue(s[i + k]));
      i += n;
      return {v, false};
    }
    default:
      if (c >= '0' && c <= '7') {
        const auto v = static_cast<char32_t>((c - '0') * 64 + (s[i] - '0') * 8 + (s[i + 1] - '0'));
        i += 2;
        return {v, true};
      }
      return {static_cast<char32_t>(static_cast<unsigned char>(c)), false};  // \\ \' \"
  }
}

std::string unquoteString(std::string_view lit) {
  const std::string_view body = lit.substr(1, lit.size() - 2);
  std::string out;
  if (lit[0] == '`') {
    for (char c : body) {
      if (c != '\r') out += c;  // raw strings drop carriage returns
    }
    return out;
  }
  for (size_t i = 0; i < body.size();) {
    const Unquoted u = unquoteOne(body, i);
    if (u.rawByte) {
      out += static_cast<char>(u.value);
    } else {
      platform::appendRune(out, u.value);
    }
  }
  return out;
}

}  // namespace

GoConstant GoConstant::fromLiteral(Tok kind, std::string_view lit) {
  switch (kind) {
    case Tok::Int:
      if (auto z = integerValue(lit, true)) return integerConstant(std::move(*z));
      return unknown();
    case Tok::Float: return floatValue(lit);
    case Tok::Imag: {
      // The imaginary part reads as a float literal would, except that a
      // leading 0 is decimal and 0o, 0b and 0x integers are allowed.
      const std::string_view body = lit.substr(0, lit.size() - 1);
      const std::string s = withoutSeparators(body);
      GoConstant part = unknown();
      // 0x10i is an integer and 0x1p4i a float, and both give 16. A point or the letter p tells
      // them apart, since neither is a hex digit.
      const bool prefixedInt = hasPrefix(s, 'o') || hasPrefix(s, 'b') ||
                               (hasPrefix(s, 'x') && s.find_first_of(".pP") == std::string::npos);
      if (prefixedInt) {
        if (auto z = integerValue(s, false)) part = integerConstant(std::move(*z));
      } else {
        part = floatValue(s);
      }
      if (part.kind() == Kind::Unknown) return unknown();
      return complexConstant(0, nearestDouble(*part.rep_));
    }
    case Tok::Char: {
      const std::string_view body = lit.substr(1, lit.size() - 2);
      size_t i = 0;
      return fromInt64(static_cast<int64_t>(unquoteOne(body, i).value));
    }
    case Tok::String: return text(unquoteString(lit));
    default: return unknown();
  }
}

}  // namespace orbilune::service::skill::tools::goexpr
