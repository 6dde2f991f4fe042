// The coordinator's word tests, the mention and the reasoning blocks.

#include "internal/collaboration/dialogue_words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "internal/collaboration/dialogue_prompts.h"
#include "internal/collaboration/tests/layer_test_support.h"

namespace orbilune::collaboration {
namespace {

using testing::readGolden;

// Runs both word tests on every row, so a text meant for one also shows that the other does not
// react to it.
TEST(DialogueWords, WhatAsksForWorkAndWhatConfirms) {
  // Five characters of three bytes plus 95 make 110. With the 100-byte text below, this brackets
  // the length from which mentioning a project counts as a request: 100 bytes are still too few.
  const std::string longWithProject = "我们的项目" + std::string(95, 'x');      // 110 bytes
  const std::string shortWithProject = "我们的项目" + std::string(85, 'x');     // 100 bytes
  struct Case {
    std::string text;
    bool asksForWork;
    bool confirms;
  };
  const Case cases[] = {
      {"latest news", true, false},  // "test" inside "latest"
      {"帮我做一个计算器", true, false},
      {"  Build A thing ", true, false},
      {"你好", false, false},
      {"", false, false},
      {longWithProject, true, false},
      {shortWithProject, false, false},
      {"是，但是先改一下颜色", false, true},
      {"not ok", false, true},
      {"B", false, true},
      {"b", false, true},
      {"选b", false, true},
      {"选B", false, true},
      {" 好的 ", false, true},
      {"OK, go", false, false},  // a comma ends the word only before a blank
      {"f", false, false},
      {"okay", false, false},
      {"我觉得是", false, false},  // no blank before the word
      {"a x", false, false},
      {"go  yes later", false, true},  // a blank, then the inner " yes"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NeedsExecution(c.text), c.asksForWork) << c.text;
    EXPECT_EQ(IsConfirmWord(c.text), c.confirms) << c.text;
  }
}

TEST(DialogueWords, MentionSplitsNameFromTheRestOnOneLine) {
  const auto m = parseMention("@writer 帮我写一个网页");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->agent, "writer");
  EXPECT_EQ(m->rest, "帮我写一个网页");
  // Blanks alone after the name still make a mention, with an empty rest.
  EXPECT_EQ(parseMention("@a-b_1  ")->rest, "");
  // A line break in the rest refuses the whole mention instead of cutting it there.
  EXPECT_FALSE(parseMention("@writer 帮我\n写"));
  EXPECT_FALSE(parseMention("hi @writer x"));
  EXPECT_FALSE(parseMention("@wri.ter x"));
}

TEST(DialogueWords, ThinkBlocksGoShortestAcrossLinesAndAnOpenTagStays) {
  EXPECT_EQ(stripThinkTags("<think>x</think>"), "");
  // A longest match would run from the first opening tag to the last closing one and swallow the
  // b, giving "ac".
  EXPECT_EQ(stripThinkTags("a<think>1\n2</think>b<think>3</think>c"), "abc");
  EXPECT_EQ(stripThinkTags("a<think>open"), "a<think>open");
}

// Byte for byte: a reworded prompt of the same length shows too.
TEST(DialoguePrompts, HaveTheirByteLengthsAndTheRoomInTheClarification) {
  EXPECT_EQ(kRequirementPrompt, readGolden("requirement_prompt.txt"));
  EXPECT_EQ(kClarificationPromptTemplate, readGolden("clarification_prompt.txt"));
  // The fixed sizes also catch a prompt and its golden file being changed together.
  EXPECT_EQ(kRequirementPrompt.size(), 820u);
  EXPECT_EQ(kClarificationPromptTemplate.size(), 611u);
  EXPECT_FALSE(kRequirementPrompt.ends_with("\n"));
  std::string want = readGolden("clarification_prompt.txt");
  ASSERT_TRUE(want.ends_with("项目ID: %s"));
  // Swaps the final two bytes, "%s", for the room. The room contains a percent sign to show that
  // it is inserted as plain text and not read as a format.
  want.replace(want.size() - 2, 2, "p%d1");
  EXPECT_EQ(clarificationPrompt("p%d1"), want);
}

}  // namespace
}  // namespace orbilune::collaboration
