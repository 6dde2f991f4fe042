/*
 * Pins down the text comparison used for matching: substring search that ignores case for ASCII
 * letters alone, and the lowering beneath it.
 */
#include "internal/config/text_match.h"

#include <gtest/gtest.h>

namespace orbilune::config {
namespace {

struct ContainsCase {
  const char* text;
  const char* fragment;
  bool want;
};

class Contains : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(Contains, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(contains(GetParam().text, GetParam().fragment), GetParam().want);
}

// É and é are two-byte sequences that differ in their second byte, so they never match each other.
// "Écol" is still found in "ÉCOLE", because the É bytes are equal and only C, O and L need
// folding.
INSTANTIATE_TEST_SUITE_P(Cases, Contains,
                         ::testing::Values(ContainsCase{"Fix the Login BUG", "login bug", true},
                                           ContainsCase{"fix the login bug", "LOGIN", true},
                                           ContainsCase{"abc", "", true},
                                           ContainsCase{"", "", true},
                                           ContainsCase{"", "a", false},
                                           ContainsCase{"ab", "abc", false},
                                           ContainsCase{"a-b", "A-B", true},
                                           ContainsCase{"[x]", "{X}", false},
                                           ContainsCase{"优化界面设计", "界面", true},
                                           ContainsCase{"界面UI调整", "ui调", true},
                                           ContainsCase{"école", "É", false},
                                           ContainsCase{"ÉCOLE", "école", false},
                                           ContainsCase{"ÉCOLE", "Écol", true}));

TEST(ToLower, MapsAsciiCapitalsAndKeepsEveryOtherByte) {
  // The characters @ [ ` { sit directly beside the two letter ranges and would expose a bound that
  // is off by one.
  EXPECT_EQ(toLower("AZaz09@[`{ ÀÉ界"), "azaz09@[`{ ÀÉ界");
  // Invalid UTF-8 passes through byte by byte, with X still lowered.
  const std::string invalid = "\xC3X\xFF";
  EXPECT_EQ(toLower(invalid), "\xC3x\xFF");
}

}  // namespace
}  // namespace orbilune::config
