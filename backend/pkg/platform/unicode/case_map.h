#pragma once
// Unicode case mapping one code point at a time (the simple mappings only):
// no locale rules, no change of length
// in code points, so "İ" lowers to "i" and "ß" stays "ß" in upper case.

#include <string>
#include <string_view>

namespace orbilune::platform {

char32_t toLowerRune(char32_t r);
char32_t toUpperRune(char32_t r);

// Each code point of s mapped; an invalid UTF-8 byte becomes U+FFFD.
std::string toLowerUnicode(std::string_view s);
std::string toUpperUnicode(std::string_view s);

}  // namespace orbilune::platform
