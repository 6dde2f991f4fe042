/*
 * Checks the functions that derive a persona's name, description and category, each against a
 * table of inputs and expected results. They take strings alone, so no case needs a directory or
 * file on disk. The trace names the failing row, and the EXPECT checks let the remaining rows run
 * after a failure.
 */
#include "internal/service/soul/soul_market.h"

#include <gtest/gtest.h>

#include <string>

namespace orbilune::service::soul {
namespace {

// 40 CJK characters, three bytes each.
std::string fortyCJK() {
  std::string s;
  // The escapes fix the length at 120 bytes, whatever encoding the source is read in.
  for (int i = 0; i < 40; ++i) s += "\xe6\x99\xba";  // 智
  return s;
}

// In "bare hash" both lines trim to "#", so neither is a heading and the id is used. "iOS-dev"
// gives "IOS Dev" because only the first character of a word changes, and the last case shows that
// this works on a two-byte character, not on its first byte.
TEST(ExtractNameFromPersona, TakesTheFirstHeadingElseTheIdsWords) {
  const struct {
    const char* name;
    std::string content;
    std::string id;
    std::string want;
  } cases[] = {
      {"heading", "# 后端架构师\n\n正文", "backend-architect", "后端架构师"},
      {"heading trimmed", "intro\n   #   Data Engineer  \r\n# Second", "x", "Data Engineer"},
      {"second-level first", "## Role\n# Title", "x", "Title"},
      {"no blank after the hash", "#NoBlank\ntext", "frontend-developer", "Frontend Developer"},
      {"bare hash", "# \n#", "frontend-developer", "Frontend Developer"},
      {"no heading", "plain text only", "frontend-developer", "Frontend Developer"},
      {"runs of dashes", "", "--ux--researcher-", "Ux Researcher"},
      {"rest unchanged", "", "iOS-dev", "IOS Dev"},
      {"first character not ascii", "", "\xc3\xa9lan-vital", "\xc3\x89lan Vital"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extractNameFromPersona(c.content, c.id), c.want);
  }
}

// In the first case "short" has 5 bytes, the "##" line is passed over despite its length, and the
// indented line is taken after trimming, at 19 bytes.
TEST(ExtractDescriptionFromPersona, TakesTheFirstLongLineAfterAHeading) {
  const std::string cjk = fortyCJK();
  // Sits exactly on the limit: it comes back unchanged, while one more byte gives the first 100
  // and "...", 103 bytes in all.
  const std::string hundred(100, 'a');
  const struct {
    const char* name;
    std::string content;
    std::string want;
  } cases[] = {
      {"after the title", "# T\nshort\n## Section heading\n  A long enough line.  \nlater line here", "A long enough line."},
      {"lines before the title never count", "A long line before any title\n# T\n", "智能体人格定义"},
      {"no heading", "A long enough line.\nAnother long line.", "智能体人格定义"},
      {"ten bytes is too short", "# T\n0123456789\n01234567890", "01234567890"},
      {"a later title is no description", "# T\n# Another long title\nThe description.", "The description."},
      {"exactly 100 bytes kept whole", "# T\n" + hundred, hundred},
      {"101 bytes cut", "# T\n" + hundred + "b", hundred + "..."},
      // 33 characters fill 99 bytes; the 34th would pass 100.
      {"cut between characters", "# T\n" + cjk, cjk.substr(0, 99) + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extractDescriptionFromPersona(c.content), c.want);
  }
}

// For "agent/marketing/design" both words are keywords, but design is the third row and marketing
// the fourth, so design wins although it comes later in the path.
TEST(GetCategoryFromPath, FindsTheFirstKeywordOfTheTableAnywhereInThePath) {
  const struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"agent/engineering", "工程"},
      {"../../agent/Paid-Media", "付费媒体"},
      {"agent/SALES/east", "销售"},
      // Table order decides, not the order in the path.
      {"agent/marketing/design", "设计"},
      {"agent/product-engineering", "工程"},
      // A plain substring search: "three" holds "hr".
      {"agent/three", "人力资源"},
      {"agent/gamemasters", "游戏"},
      {"agent", "通用"},
      {"agent/misc", "通用"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(getCategoryFromPath(c.path), c.want);
  }
}

}  // namespace
}  // namespace orbilune::service::soul
