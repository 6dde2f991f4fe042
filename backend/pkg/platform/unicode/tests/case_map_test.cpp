#include "pkg/platform/unicode/case_map.h"

#include <gtest/gtest.h>

#include <string>

namespace orbilune::platform {
namespace {

TEST(CaseMap, MapsEachCodePointByItsSimpleMapping) {
  struct Case {
    std::string in;
    std::string lower;
    std::string upper;
  };
  const Case cases[] = {
      {"ÄÖÜ İSTANBUL Σ", "äöü istanbul σ", "ÄÖÜ İSTANBUL Σ"},
      {"Grüße, ΟΔΥΣΣΕΥΣ", "grüße, οδυσσευσ", "GRÜßE, ΟΔΥΣΣΕΥΣ"},
      {"ﬁ ß ǅ", "ﬁ ß ǆ", "ﬁ ß Ǆ"},              // no multi-letter expansions; titlecase digraph maps
      {"Ⅻ Ａｂｃ Дом 𐐀", "ⅻ ａｂｃ дом 𐐨", "Ⅻ ＡＢＣ ДОМ 𐐀"},  // beyond Latin, beyond the BMP
      {"ı i", "ı i", "I I"},                     // dotless i has no lower form but has an upper one
      {"Web-Search_2 ok", "web-search_2 ok", "WEB-SEARCH_2 OK"},
      {"技能 スキル", "技能 スキル", "技能 スキル"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(toLowerUnicode(c.in), c.lower);
    EXPECT_EQ(toUpperUnicode(c.in), c.upper);
  }
}

TEST(CaseMap, InvalidBytesBecomeTheReplacementCharacter) {
  EXPECT_EQ(toLowerUnicode("A\xFF" "B\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(toUpperUnicode("\xED\xA0\x80x"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDX");  // a surrogate, byte by byte
}

TEST(CaseMap, SingleRunes) {
  EXPECT_EQ(toLowerRune(U'Σ'), U'σ');
  EXPECT_EQ(toLowerRune(U'ς'), U'ς');
  EXPECT_EQ(toUpperRune(U'ς'), U'Σ');
  EXPECT_EQ(toLowerRune(0x10FFFF), 0x10FFFFu);
}

}  // namespace
}  // namespace orbilune::platform
