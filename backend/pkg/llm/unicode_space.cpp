/*
 * Trims white space as Unicode defines it from both ends of a UTF-8 text, one decoded rune at a
 * time and without copying.
 */
#include "pkg/llm/unicode_space.h"

#include "pkg/platform/utf8.h"

namespace orbilune::llm {

bool isUnicodeSpace(char32_t r) {
  switch (r) {
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    const auto d = platform::decodeRune(s);
    if (!d.valid || !isUnicodeSpace(d.rune)) break;
    s.remove_prefix(d.width);
  }
  while (!s.empty()) {
    // Step back over continuation bytes to the start of the last rune.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const auto d = platform::decodeRune(s.substr(start));
    // The width check keeps stray bytes in place: E3 80 80 80 steps back to E3, decodes as a rune
    // of 3 bytes, not 4, and stops the trim.
    if (!d.valid || d.width != s.size() - start || !isUnicodeSpace(d.rune)) break;
    s.remove_suffix(d.width);
  }
  return s;
}

}  // namespace orbilune::llm
