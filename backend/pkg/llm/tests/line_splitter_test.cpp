/*
 * Feeds chunks to a LineSplitter and checks which lines reach the callback and what is left in
 * pending. Each case gets its own splitter, since the rest of a line is carried from one feed to
 * the next: "ab", "c\nd", "e\n" gives "abc" on the second feed and "de" on the third.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pkg/llm/line_splitter.h"

namespace orbilune::llm {
namespace {

TEST(LineSplitter, HandsOutCompleteLinesAcrossChunksAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    std::string pending;
  };
  const std::string longLine(3 * LineSplitter::kReadSize + 17, 'x');
  const Case cases[] = {
      {"lines in one chunk", {"a\nb\n"}, {"a", "b"}, ""},
      {"a line split over chunks", {"ab", "c\nd", "e\n"}, {"abc", "de"}, ""},
      {"empty lines count", {"\n\na\n"}, {"", "", "a"}, ""},
      {"an unterminated rest", {"a\nb"}, {"a"}, "b"},
      {"carriage returns stay in the line", {"a\r\n"}, {"a\r"}, ""},
      {"a line longer than one read", {longLine + "\nz"}, {longLine}, "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineSplitter s;
    std::vector<std::string> got;
    // Each line is copied inside the callback, so the test does not depend on how long the view
    // stays valid.
    for (const auto& chunk : c.chunks) s.feed(chunk, [&](std::string_view l) { got.emplace_back(l); });
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(s.pending(), c.pending);
  }
}

}  // namespace
}  // namespace orbilune::llm
