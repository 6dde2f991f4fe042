#pragma once
// printf-style verbs for error texts and messages: sprintf/errorf with
// %s %d %v %q %w %f %t %T %%, a precision (%.2f, %.100s counts runes) and
// a width (%5d, %-8s). A verb that does not fit its argument prints a
// marker instead: "%!d(string=abc)", "%!s(MISSING)", "%!(EXTRA int=1)".

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::platform {

// One argument, viewed without copying; lives only for one sprintf call.
class FmtArg {
 public:
  enum class Kind { Nil, String, Int, Uint, Float, Bool, Err, Val, Duration };

  FmtArg(std::nullptr_t) : kind_(Kind::Nil) {}
  FmtArg(bool b) : kind_(Kind::Bool), b_(b) {}
  template <std::signed_integral I>
  FmtArg(I i) : kind_(Kind::Int), i_(i), type_(signedName<I>()) {}
  template <std::unsigned_integral U>
    requires(!std::same_as<U, bool>)
  FmtArg(U u) : kind_(Kind::Uint), u_(u), type_(unsignedName<U>()) {}
  template <std::floating_point F>
  FmtArg(F f) : kind_(Kind::Float), d_(static_cast<double>(f)), type_(sizeof(F) == 4 ? "float32" : "float64") {}
  FmtArg(const Error& e) : kind_(Kind::Err), err_(&e) {}
  FmtArg(const Value& v) : kind_(Kind::Val), val_(&v) {}
  template <class Rep, class Period>
  FmtArg(std::chrono::duration<Rep, Period> d)
      : kind_(Kind::Duration), i_(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) {}
  template <class S>
    requires(std::convertible_to<const S&, std::string_view> && !std::same_as<S, std::nullptr_t>)
  FmtArg(const S& s) : kind_(Kind::String), s_(std::string_view(s)) {}

  Kind kind() const { return kind_; }
  std::string_view str() const { return s_; }
  int64_t i64() const { return i_; }
  uint64_t u64() const { return u_; }
  double f64() const { return d_; }
  bool boolean() const { return b_; }
  const Error& error() const { return *err_; }
  const Value& value() const { return *val_; }
  // The argument's type name, as %T prints it ("string", "int64", "<nil>").
  std::string_view typeName() const;

 private:
  template <class I>
  static constexpr const char* signedName() {
    if constexpr (std::same_as<I, int>) return "int";
    else if constexpr (sizeof(I) == 1) return "int8";
    else if constexpr (sizeof(I) == 2) return "int16";
    else if constexpr (sizeof(I) == 4) return "int32";
    else return "int64";
  }
  template <class U>
  static constexpr const char* unsignedName() {
    if constexpr (std::same_as<U, unsigned>) return "uint";
    else if constexpr (sizeof(U) == 1) return "uint8";
    else if constexpr (sizeof(U) == 2) return "uint16";
    else if constexpr (sizeof(U) == 4) return "uint32";
    else return "uint64";
  }

  Kind kind_;
  std::string_view s_;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double d_ = 0;
  bool b_ = false;
  const Error* err_ = nullptr;
  const Value* val_ = nullptr;
  const char* type_ = "";
};

// The formatter behind sprintf/errorf. When wrapped is set, the first
// Error argument under %w is stored there.
std::string vsprintf(std::string_view fmt, std::span<const FmtArg> args, std::optional<Error>* wrapped = nullptr);

// fmt is a template so that a string literal binds exactly; otherwise
// C's sprintf, found through the arguments' namespace std, competes.
template <class F, class... A>
  requires std::convertible_to<const F&, std::string_view>
std::string sprintf(const F& fmt, const A&... args) {
  const std::array<FmtArg, sizeof...(A)> list{FmtArg(args)...};
  return vsprintf(std::string_view(fmt), list);
}

// sprintf's text as an Error: an Error under %w becomes the cause (its text
// is part of the message); under %v or %s only its text is kept.
template <class... A>
Error errorf(std::string_view fmt, const A&... args) {
  const std::array<FmtArg, sizeof...(A)> list{FmtArg(args)...};
  std::optional<Error> cause;
  std::string message = vsprintf(fmt, list, &cause);
  if (cause) return Error(std::move(message), std::move(*cause));
  return Error(std::move(message));
}

// Double-quoted: \" and \\ escaped, printable Unicode kept, \a \b \f \n \r \t
// \v by name, other runes as \xNN, \uNNNN or \UNNNNNNNN, invalid UTF-8 bytes as \xNN.
std::string quote(std::string_view s);
// Hours, minutes and seconds down from the largest unit ("1h0m0s", "1m30s",
// "1.5s"); under a second one unit with a fraction ("500ms", "2µs"); "0s".
std::string formatDuration(std::chrono::nanoseconds d);

}  // namespace orbilune::platform
