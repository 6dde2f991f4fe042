/*
 * Runs two clean-ups of model text over tables of inputs and compares the results exactly, blanks
 * and line ends included.
 */
#include <gtest/gtest.h>

#include <string>

#include "pkg/llm/reply_text.h"

namespace orbilune::llm {
namespace {

// A block ends at the nearest close, so "keep" survives between two closing tags. An unclosed
// block stays as text, and the result is trimmed, ideographic spaces included.
TEST(ReplyText, StripThinkBlocks) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"none", "  plain  ", "plain"},
      {"spanning lines", "<think>\na\nb\n</think>\n\nHi", "Hi"},
      {"the nearest close ends a block", "<think>a</think>keep</think>", "keep</think>"},
      {"two blocks and text between", "x<think>1</think>y<think>2</think>z", "xyz"},
      {"an unclosed one after a closed one", "<think>1</think>a<think>2", "a<think>2"},
      {"ideographic space trimmed", "<think>x</think>\u3000你好\u3000", "你好"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stripThinkBlocks(c.in), c.out);
  }
}

// Text changes only if it has both a reasoning prefix and a marker such as a heading, table or
// fence; otherwise even trailing blanks stay. With both present the result is trimmed even when no
// line is dropped, and a line that merely contains "Maybe" further in is kept.
TEST(ReplyText, CleanReasoningText) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"no prefix anywhere, markers kept", "## Title\n{ \"a\": 1 }\n", "## Title\n{ \"a\": 1 }\n"},
      {"a prefix but no marker", "I think so.\nYes.  ", "I think so.\nYes.  "},
      {"a reasoning line before a heading", "Maybe this works.\n\n## Plan\n- one\n", "## Plan\n- one"},
      {"a prefix only inside lines: trimmed only", "  we said Maybe\n## T\n ", "we said Maybe\n## T"},
      {"the only line holds the only marker", "Maybe use {x}", "Maybe use {x}"},
      {"comment directly followed by a prefix", "//Given that x\n```go\nf()\n```", "```go\nf()\n```"},
      {"comment with a blank is kept", "// Given that x\n```go\nf()\n```", "// Given that x\n```go\nf()\n```"},
      {"indented reasoning line", "   首先分析需求\n| a | b |", "| a | b |"},
      {"a run of reasoning lines goes too", "Let's try this.\nActually no.\n## Answer", "## Answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cleanReasoningText(c.in), c.out);
  }
}

}  // namespace
}  // namespace orbilune::llm
