#pragma once
// UTF-8 decoding: an invalid byte (bad lead, bad
// continuation, overlong form, surrogate, beyond U+10FFFF) is one rune
// of width 1 that reads as U+FFFD. Also Unicode white space and trimming.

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
// The longest prefix of s of at most maxBytes bytes that ends on a rune
// boundary, so a cut never splits a character (an invalid byte counts as
// one rune of one byte).
std::string_view prefixWithinBytes(std::string_view s, std::size_t maxBytes);

// s with every invalid byte replaced by U+FFFD, which is how JSON strings
// read such bytes (nlohmann refuses them).
std::string withReplacementRunes(std::string_view s);
// Whether s has no invalid byte, so withReplacementRunes(s) == s.
bool validUtf8(std::string_view s);

// Unicode white space (the White_Space property), as a user may type a
// full-width blank: ASCII \t \n \v \f \r and space, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool isSpace(char32_t r);
// s without leading and trailing white space; an invalid byte is not space.
std::string_view trimSpace(std::string_view s);
// trimSpace within s's own buffer: a long text is not copied to trim it.
void trimSpaceInPlace(std::string& s);

}  // namespace orbilune::platform
