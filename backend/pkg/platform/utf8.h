#pragma once
// UTF-8 decoding with Go's rules: an invalid byte (bad lead, bad
// continuation, overlong form, surrogate, beyond U+10FFFF) is one rune
// of width 1 that reads as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace orbilune::platform {

inline constexpr char32_t kRuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune;      // kRuneError when !valid
  std::size_t width;  // bytes consumed, 1 for an invalid byte; 0 only for empty input
  bool valid;
};

DecodedRune decodeRune(std::string_view s);
void appendRune(std::string& out, char32_t r);
std::size_t runeCount(std::string_view s);
// The first n runes of s (all of s when it has fewer).
std::string_view firstRunes(std::string_view s, std::size_t n);

}  // namespace orbilune::platform
