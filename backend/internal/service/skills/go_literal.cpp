// Basic literals (integer, float, imaginary, rune, string) to constants.

#include <string>

#include "internal/service/skills/go_constant_rep.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::skills::goexpr {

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
  mpfr_strtofr(f->get(), s.c_str(), &end, hasPrefix(s, 'x') ? 0 : 10, MPFR_RNDN);
  if (end == nullptr || *end != '\0' || mpfr_nan_p(f->get()) || mpfr_inf_p(f->get())) return GoConstant::unknown();
  if (mpfr_zero_p(f->get())) return integerConstant(mpz_class(0));
  const mpfr_exp_t e = mpfr_get_exp(f->get());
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

}  // namespace orbilune::service::skills::goexpr
