#pragma once
// Inside GoConstant: the GMP and MPFR representation. Only the constant's
// own .cpp files include this.

#include <gmpxx.h>
#include <mpfr.h>

#include <memory>
#include <string>

#include "internal/service/skills/go_constant.h"

namespace orbilune::service::skills::goexpr {

// The wide floats' precision in bits, and the binary exponent bound within
// which a float literal stays an exact rational.
inline constexpr mpfr_prec_t kWidePrecision = 512;
inline constexpr mpfr_exp_t kMaxExactExponent = 4 << 10;

// Widens MPFR's exponent range on this thread for as long as it lives, so
// literals like 1e999999999 neither overflow nor underflow. MPFR keeps the
// range per thread.
class WideExponents {
 public:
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

}  // namespace orbilune::service::skills::goexpr
