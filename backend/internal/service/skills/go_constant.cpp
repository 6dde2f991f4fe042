/*
 * Builds the constant values and converts them to machine numbers and text. Each constant holds a
 * shared pointer to a Rep that is not changed after construction, so copies are cheap and share
 * it. The factories pick the kind and the real form, and the accessors switch on them. The exact
 * conversions answer nullopt instead of rounding, while nearestDouble and realText round through a
 * 512-bit BigFloat.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "internal/service/skills/go_constant_rep.h"
#include "pkg/platform/float_text.h"

namespace orbilune::service::skills::goexpr {

namespace {

using Rep = GoConstant::Rep;

// Imports one native-endian 64-bit word, which does not depend on the width of long as the plain
// integer constructors do.
mpz_class mpzFromUint64(uint64_t v) {
  mpz_class z;
  mpz_import(z.get_mpz_t(), 1, 1, sizeof v, 0, 0, &v);
  return z;
}

std::optional<uint64_t> mpzToUint64(const mpz_class& z) {
  // The size check must come before the export, because out has room for a single word. For zero
  // mpz_export writes no word, and out keeps its 0.
  if (sgn(z) < 0 || mpz_sizeinbase(z.get_mpz_t(), 2) > 64) return std::nullopt;
  uint64_t out = 0;
  size_t count = 0;
  mpz_export(&out, &count, 1, sizeof out, 0, 0, z.get_mpz_t());
  return out;
}

// m * 2^exp2 as a float64 when that is exact (m odd or zero).
std::optional<double> exactBinary(const mpz_class& m, long exp2) {
  if (sgn(m) == 0) return 0.0;
  // Bits of the magnitude, whatever the sign. For 2^1023, bits is 1 and exp2 is 1023, a sum of
  // 1024 that passes; 2^1024 is refused.
  const long bits = static_cast<long>(mpz_sizeinbase(m.get_mpz_t(), 2));
  // 53 significant bits, the lowest at or above 2^-1074, the value below 2^1024.
  if (bits > 53 || exp2 < -1074 || exp2 + bits > 1024) return std::nullopt;
  return std::ldexp(m.get_d(), static_cast<int>(exp2));
}

std::optional<double> exactIntegerFloat(const mpz_class& z) {
  // Zero has no set bit for mpz_scan1 to find, so it is answered first. Other values lose their
  // trailing zero bits: 96 becomes 3 * 2^5. So 2^100 is exact despite its 101 bits, while 2^53 + 1
  // is not.
  if (sgn(z) == 0) return 0.0;
  const mp_bitcnt_t zeros = mpz_scan1(z.get_mpz_t(), 0);
  mpz_class odd;
  mpz_fdiv_q_2exp(odd.get_mpz_t(), z.get_mpz_t(), zeros);
  return exactBinary(odd, static_cast<long>(zeros));
}

// Needs lowest terms, as rationalConstant leaves them. 3/8 has the denominator 2^3 and gives
// exactBinary(3, -3) = 0.375; 1/10 has no power of two below and gives nullopt.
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
  // True when the float64 neither underflowed to zero nor overflowed to infinity, so x can stand
  // for f.
  if ((mpfr_zero_p(f) != 0) == (x == 0) && !std::isinf(x)) {
    // A value such as 3.0000001 prints as "3" here, which the check below catches.
    std::string s = printfDouble("%.6g", x);
    // A fraction must not read as a whole number.
    if (!mpfr_integer_p(f) && s.find('.') == std::string::npos) s = platform::formatFloatV(x);
    return s;
  }
  // Out of float64 range: f ~ m * 10^e, worked out approximately.
  long exp = 0;
  double m = mpfr_get_d_2exp(&exp, f, MPFR_RNDN);  // 0.5 <= |m| < 1
  // Splits the decimal exponent into a whole part e and a fraction that is multiplied into m. For
  // 2^4999, exp is 5000 and d about 1505.15, so m becomes 0.5 * 10^0.15, about 0.706; the step
  // below makes that 7.06 with e = 1504.
  const double d = static_cast<double>(exp) * 0.30102999566398119521;  // log10(2)
  auto e = static_cast<int64_t>(d);
  m *= std::pow(10.0, d - static_cast<double>(e));
  // Brings |m| into 1 to 10. A value within 0.5e-6 below 1 is left alone, because six digits
  // already print it as 1.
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

// The constructor is private; as a friend, this function lets the free factories make constants.
GoConstant wrapRep(std::shared_ptr<const Rep> rep) { return GoConstant(std::move(rep)); }

GoConstant integerConstant(mpz_class z) {
  auto rep = std::make_shared<Rep>();
  rep->kind = GoConstant::Kind::Int;
  rep->integer = std::move(z);
  return wrapRep(std::move(rep));
}

GoConstant rationalConstant(mpq_class q) {
  // Must precede the denominator test: 6/2 becomes 3/1 and is then stored as the integer 3.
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

// Expects an Int or Real. Exact values return early; the others are rounded to 512 bits and then
// to float64, where a magnitude too large becomes an infinity.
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
  // Negating in unsigned arithmetic keeps the lowest int64 defined: its magnitude 2^63 does not
  // fit in int64.
  const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  mpz_class z = mpzFromUint64(magnitude);
  if (v < 0) z = -z;
  return integerConstant(std::move(z));
}

GoConstant GoConstant::fromUint64(uint64_t v) { return integerConstant(mpzFromUint64(v)); }

GoConstant GoConstant::fromDouble(double v) {
  if (std::isinf(v) || std::isnan(v)) return unknown();
  auto rep = std::make_shared<Rep>();
  rep->kind = Kind::Real;
  rep->realForm = Rep::RealForm::Float64;
  // A whole value stays Real here, so 2.0 does not become the integer 2 as a float literal would.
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
  // A default Rep has kind Unknown, so a single shared one serves every unknown value.
  static const auto kUnknown = std::make_shared<const Rep>();
  return GoConstant(kUnknown);
}

GoConstant::Kind GoConstant::kind() const { return rep_->kind; }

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
  // The signs are handled apart because the negative range reaches one further: -2^63 is accepted,
  // 2^63 is not.
  if (sgn(z) >= 0) {
    const auto u = mpzToUint64(z);
    if (!u || *u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(*u);
  }
  const mpz_class magnitude = -z;
  const auto u = mpzToUint64(magnitude);
  if (!u || *u > (uint64_t{1} << 63)) return std::nullopt;
  return static_cast<int64_t>(0 - *u);
}

std::optional<uint64_t> GoConstant::asUint64() const {
  if (rep_->kind != Kind::Int) return std::nullopt;
  return mpzToUint64(rep_->integer);
}

// The pointer leads into the shared Rep and is valid only while some constant still holds it.
const std::string* GoConstant::asText() const { return rep_->kind == Kind::String ? &rep_->text : nullptr; }

std::optional<bool> GoConstant::asBool() const {
  if (rep_->kind != Kind::Bool) return std::nullopt;
  return rep_->boolean;
}

// Does not check the kind: anything but an Int holds the default integer and prints "0".
std::string GoConstant::decimalText() const { return rep_->integer.get_str(10); }

std::string GoConstant::realText() const {
  if (rep_->realForm == Rep::RealForm::Wide && rep_->wide) return floatText(rep_->wide->get());
  WideExponents wide;
  BigFloat f;
  if (rep_->realForm == Rep::RealForm::Rational) {
    mpfr_set_q(f.get(), rep_->rational.get_mpq_t(), MPFR_RNDN);
  } else {
    // Exact, since a float64's 53 bits fit in 512. Only a rational such as 1/3 is rounded on this
    // path.
    mpfr_set_d(f.get(), rep_->float64, MPFR_RNDN);
  }
  return floatText(f.get());
}

// Both parts are 0 for a constant that is not Complex.
double GoConstant::realPart() const { return rep_->re; }
double GoConstant::imagPart() const { return rep_->im; }

}  // namespace orbilune::service::skills::goexpr
