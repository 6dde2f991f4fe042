/*
 * Checks white-space trimming, space classification and byte-limited prefixes on ASCII, multi-byte
 * and malformed input. Most non-ASCII text is written as hex escapes, so the exact bytes under
 * test are visible, including sequences that no valid text contains.
 */
#include "pkg/platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace orbilune::platform {
namespace {

TEST(TrimSpace, TrimsUnicodeWhiteSpaceOnly) {
  const struct {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"ascii", " \t\n\v\f\rSELECT 1\r\n", "SELECT 1"},
      {"inside kept", "  a  b  ", "a  b"},
      {"nel and no-break space", "\xc2\x85\xc2\xa0x\xc2\xa0", "x"},
      {"ideographic and em space", "\xe3\x80\x80x\xe2\x80\x83", "x"},
      {"line and paragraph separators", "\xe2\x80\xa8x\xe2\x80\xa9", "x"},
      {"zero-width space is not space", "\xe2\x80\x8bx", "\xe2\x80\x8bx"},
      {"only space", " \xe3\x80\x80 ", ""},
      {"empty", "", ""},
      // Invalid bytes are never space, whatever they would decode to loosely.
      {"invalid byte stops the trim", " \xff x \xff ", "\xff x \xff"},
      {"overlong space", "\xc0\xa0x\xc0\xa0", "\xc0\xa0x\xc0\xa0"},
      {"truncated sequence", "x \xe3\x80", "x \xe3\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trimSpace(c.in), c.want);
  }
}

TEST(IsSpace, FollowsTheWhiteSpaceProperty) {
  // U+2000 and U+200A are the two ends of the range that isSpace tests by comparison, so a bound
  // that is off by one fails here.
  for (char32_t r : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680', U'\u2000', U'\u200a',
                     U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
    EXPECT_TRUE(isSpace(r)) << static_cast<unsigned>(r);
  }
  // Zero-width characters such as U+200B and U+FEFF show no ink but lack the White_Space property.
  // kRuneError is here because invalid bytes decode to it and must stop a trim.
  for (char32_t r : {U'a', U'\0', U'\u001c', U'\u180e', U'\u200b', U'\u2060', U'\ufeff', kRuneError}) {
    EXPECT_FALSE(isSpace(r)) << static_cast<unsigned>(r);
  }
}

TEST(PrefixWithinBytes, CutsOnlyBetweenWholeRunes) {
  // Some literals are split, as in "\xa9" "b", because a hex escape would swallow a following a or
  // b as another digit. In the truncated row E3 lacks its third byte, so it counts as a rune of
  // one byte and the cut at 3 falls right after it. The four-byte rune does not fit in 3 bytes, so
  // nothing is kept.
  const struct {
    const char* name;
    std::string in;
    std::size_t maxBytes;
    std::string want;
  } cases[] = {
      {"short kept whole", "abc", 3, "abc"},
      {"ascii cut at the limit", "abcdef", 4, "abcd"},
      // 后端架构 is three bytes a character: 7 bytes hold two of them.
      {"three-byte runes", "\xe5\x90\x8e\xe7\xab\xaf\xe6\x9e\xb6\xe6\x9e\x84", 7, "\xe5\x90\x8e\xe7\xab\xaf"},
      {"limit on a boundary", "a\xc3\xa9" "b", 3, "a\xc3\xa9"},
      {"limit inside the first rune", "\xf0\x9f\x98\x80x", 3, ""},
      {"invalid byte is one byte", "\xff\xff" "ab", 3, "\xff\xff" "a"},
      {"truncated sequence at the end", "ab\xe3\x80", 3, "ab\xe3"},
      {"zero", "abc", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prefixWithinBytes(c.in, c.maxBytes), c.want);
  }
}

}  // namespace
}  // namespace orbilune::platform
