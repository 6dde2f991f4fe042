#include "pkg/platform/unicode/case_map.h"

#include <utf8proc.h>

#include "pkg/platform/utf8.h"

namespace orbilune::platform {

namespace {

template <class Map>
std::string mapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const DecodedRune d = decodeRune(s);
    appendRune(out, map(d.rune));
    s.remove_prefix(d.width);
  }
  return out;
}

}  // namespace

char32_t toLowerRune(char32_t r) {
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r)));
}

char32_t toUpperRune(char32_t r) {
  // utf8proc upper-cases "ß" to "ẞ", which the Unicode data gives no simple
  // mapping for; keep it, as the per-code-point rule does.
  if (r == U'ß') return r;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(r)));
}

std::string toLowerUnicode(std::string_view s) { return mapRunes(s, toLowerRune); }
std::string toUpperUnicode(std::string_view s) { return mapRunes(s, toUpperRune); }

}  // namespace orbilune::platform
