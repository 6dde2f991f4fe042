/*
 * Turns a double into text by first settling NaN and infinities as words, then letting
 * std::to_chars find the shortest digits and choosing between plain and exponent form by size.
 * Fixed point goes through fmt instead.
 */
#include "pkg/platform/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

namespace orbilune::platform {

namespace {

const char* nonFinite(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
  return nullptr;
}

std::string shortest(double x, std::chars_format f) {
  // Fixed form is asked for only below 1e21 here, so 64 bytes hold the longest text.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, f);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string formatFloatV(double x) {
  if (const char* w = nonFinite(x)) return w;
  // Scientific shortest gives the digits and the exponent of the first one.
  const std::string sci = shortest(x, std::chars_format::scientific);
  // 123456 gives "1.23456e+05", so exp is 5 and the plain form is used.
  const auto e = sci.find('e');
  const int exp = std::atoi(sci.c_str() + e + 1);
  if (exp < -4 || exp >= 6) return sci;  // to_chars already writes "e+06"
  return shortest(x, std::chars_format::fixed);
}

std::string formatFloatJson(double x) {
  if (const char* w = nonFinite(x)) return w;
  const double abs = std::fabs(x);
  if (abs != 0 && (abs < 1e-6 || abs >= 1e21)) {
    std::string s = shortest(x, std::chars_format::scientific);
    const auto n = s.size();
    // Drops the padding zero of a negative exponent: "1e-07" becomes "1e-7", while "1e-10" and
    // "1e+21" stay.
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') {
      s[n - 2] = s[n - 1];
      s.pop_back();
    }
    return s;
  }
  return shortest(x, std::chars_format::fixed);
}

std::string formatFloatFixed(double x, int precision) {
  if (const char* w = nonFinite(x)) return w;
  return fmt::format("{:.{}f}", x, precision);
}

}  // namespace orbilune::platform
