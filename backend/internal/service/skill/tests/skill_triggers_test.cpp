/*
 * Checks how a skill description is turned into trigger words, using tables that pair a
 * description with the exact list expected. The first test covers the path through a "Triggers:"
 * clause and its fallback to keywords, the second the keyword filter by itself, and the third the
 * cap on the number of keywords.
 */
#include "internal/service/skill/skill_triggers.h"

#include <gtest/gtest.h>

namespace orbilune::service::skill {
namespace {

using Words = std::vector<std::string>;

TEST(SkillTriggers, ATriggersClauseGivesItsItemsElseTheKeywords) {
  struct Case {
    const char* description;
    Words want;
  };
  const Case cases[] = {
      {"Fetches weather. Triggers: weather, forecast", {"weather", "forecast"}},
      {"triggers:   'pdf to text' , convert pdf", {"pdf to text"}},  // the group ends at a quote
      {"Does things. TRIGGERS: \"alpha, beta\" and more", {"alpha", "beta"}},
      {"Triggers: , ,", {}},  // no item survives: keywords of what is left, and nothing is
      {"Converts PDF files to text, use for 2024 reports", {"converts", "pdf", "files", "text", "reports"}},
      {"把文档转换为文本", {}},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the streamed description tells which
  // case failed.
  for (const auto& c : cases) EXPECT_EQ(extractTriggersFromDescription(c.description), c.want) << c.description;
}

TEST(SkillTriggers, KeywordsDropClausesStopWordsShortWordsAndNumbers) {
  struct Case {
    const char* description;
    Words want;
  };
  // Bytes outside ASCII split words: "résumé" leaves "r", "sum" and nothing more, and the single
  // letter is dropped. Repeats are kept, so callers get no set.
  const Case cases[] = {
      {"Converts PDF files to text, use for 2024 reports", {"converts", "pdf", "files", "text", "reports"}},
      {"Resize images. Do not use for video files. Works with PNG", {"resize", "images", "works", "png"}},
      {"Triggers: a, b. Crops photos", {"crops", "photos"}},
      {"Generate and create the skill which helps you", {"helps"}},
      {"e-mail sender_v2 résumé x1y", {"mail", "sender_v2", "sum", "x1y"}},
      {"Repeat repeat REPEAT", {"repeat", "repeat", "repeat"}},
      {"中文描述 only", {"only"}},
  };
  for (const auto& c : cases) EXPECT_EQ(extractKeywordsFromDescription(c.description), c.want) << c.description;
}

TEST(SkillTriggers, AtMostTwentyKeywords) {
  std::string description;
  // The number keeps the words distinct once the letters wrap: i = 26 gives "worda26", not a
  // second "worda0".
  for (int i = 0; i < 30; ++i) description += "word" + std::string(1, char('a' + i % 26)) + std::to_string(i) + " ";
  const Words got = extractKeywordsFromDescription(description);
  // Fatal on purpose, as front() and back() on an empty list would be undefined.
  ASSERT_EQ(got.size(), 20u);
  EXPECT_EQ(got.front(), "worda0");
  EXPECT_EQ(got.back(), "wordt19");
}

}  // namespace
}  // namespace orbilune::service::skill
