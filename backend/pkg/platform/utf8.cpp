/*
 * Decodes and encodes UTF-8 and builds counting, cutting, trimming and repair on top of it. The
 * readers all step through text with decodeRune, which reports how many bytes to skip, so they
 * agree on where runes begin and on how malformed bytes count. Its width is at least 1 for
 * non-empty input, and the loops rely on that to end.
 */
#include "pkg/platform/utf8.h"

namespace orbilune::platform {

DecodedRune decodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0, false};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1, true};
  const DecodedRune bad{kRuneError, 1, false};

  std::size_t need;
  char32_t r;
  // Second-byte bounds exclude overlong forms, surrogates and > U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms. Like stray continuation
  // bytes and F5 upwards, they fall through to bad.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    r = b0 & 0x0F;
    // After E0 a second byte below A0 would encode something under U+0800, which fits in two
    // bytes; after ED one above 9F would give a surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    r = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return bad;
  }
  // Must come before the loop, which indexes up to s[need].
  if (s.size() < need + 1) return bad;
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const unsigned char l = i == 1 ? lo : 0x80;
    const unsigned char h = i == 1 ? hi : 0xBF;
    // Only the lead byte is consumed on failure, and the next call starts at the byte after it. ED
    // A0 80 therefore yields three invalid runes.
    if (b < l || b > h) return bad;
    // Each continuation byte adds six bits: E5 90 8E starts at 5, becomes 0x150, then 0x540E.
    r = (r << 6) | (b & 0x3F);
  }
  return {r, need + 1, true};
}

void appendRune(std::string& out, char32_t r) {
  // Surrogates and values past the last code point have no valid UTF-8 form, so they are written
  // as U+FFFD to keep out well-formed.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

std::size_t runeCount(std::string_view s) {
  std::size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(decodeRune(s).width);
    ++n;
  }
  return n;
}

std::string_view firstRunes(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) pos += decodeRune(s.substr(pos)).width;
  return s.substr(0, pos);
}

std::string_view prefixWithinBytes(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t width = decodeRune(s.substr(pos)).width;
    // With three-byte runes and a limit of 7, pos reaches 6 and the third rune would end at 9, so
    // the cut stays at 6.
    if (pos + width > maxBytes) break;
    pos += width;
  }
  return s.substr(0, pos);
}

bool validUtf8(std::string_view s) {
  while (!s.empty()) {
    const auto d = decodeRune(s);
    if (!d.valid) return false;
    s.remove_prefix(d.width);
  }
  return true;
}

bool isSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view trimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const auto d = decodeRune(s.substr(begin));
    if (!d.valid || !isSpace(d.rune)) break;
    begin += d.width;
  }
  std::size_t end = begin;
  // Scans forward instead of backing up from the end, so rune starts are never guessed. end moves
  // past each rune that is not space: for "  a  b  " begin is 2 and end goes to 3, then 6, which
  // keeps "a  b". If all is space, end stays at begin and the result is empty.
  for (std::size_t i = begin; i < s.size();) {
    const auto d = decodeRune(s.substr(i));
    i += d.width;
    if (!d.valid || !isSpace(d.rune)) end = i;
  }
  return s.substr(begin, end - begin);
}

void trimSpaceInPlace(std::string& s) {
  const std::string_view kept = trimSpace(s);
  // kept is a view into s, so the pointer difference is the number of leading bytes to drop. The
  // tail goes first, because erasing the front would shift the position where the tail starts.
  const auto begin = static_cast<std::size_t>(kept.data() - s.data());
  s.erase(begin + kept.size());
  s.erase(0, begin);
}

std::string withReplacementRunes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const auto d = decodeRune(s);
    if (d.valid) {
      out.append(s.substr(0, d.width));
    } else {
      // One bad byte grows to three here, so out may outgrow the space reserved above.
      appendRune(out, kRuneError);
    }
    s.remove_prefix(d.width);
  }
  return out;
}

}  // namespace orbilune::platform
