/*
 * Checks how a condition text is split into comparisons and the AND/OR joins between them, by
 * flattening each parsed result into one bracketed string. One test covers texts that parse, the
 * other texts that are refused, whose error must quote the input unchanged.
 */
#include "internal/service/skill/tools/query_conditions.h"

#include <gtest/gtest.h>

namespace orbilune::service::skill::tools {
namespace {

// The join at i - 1 goes before comparison i, so n comparisons need n - 1 joins: "v = ''" gives
// "[v|=|]" with no join read.
std::string shape(const Conditions& c) {
  std::string out;
  for (std::size_t i = 0; i < c.comparisons.size(); ++i) {
    if (i > 0) out += " " + c.joins[i - 1] + " ";
    out += "[" + c.comparisons[i].column + "|" + c.comparisons[i].op + "|" + c.comparisons[i].value + "]";
  }
  return out;
}

TEST(QueryConditions, ComparisonsJoinedByAndOr) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"age>3", "[age|>|3]"},
      {"  name = 'Bob Smith'  ", "[name|=|Bob Smith]"},
      {"a<=1 and b>=2 OR c<>3 AnD d!=4", "[a|<=|1] AND [b|>=|2] OR [c|<>|3] AND [d|!=|4]"},
      {"note = \"x AND y OR z\" or n like '%a%'", "[note|=|x AND y OR z] OR [n|LIKE|%a%]"},
      {"name = 'x; DROP TABLE t' OR age > 3", "[name|=|x; DROP TABLE t] OR [age|>|3]"},
      {"v = ''", "[v|=|]"},
      {"1 = 1", "[1|=|1]"},  // reads; the column check refuses it
  };
  for (const auto& [text, want] : cases) {
    const auto got = parseConditions(text);
    // Stops the test on a refusal, since shape(*got) on the next line needs a parsed value.
    ASSERT_TRUE(got) << text << ": " << got.error().message();
    EXPECT_EQ(shape(*got), want) << text;
  }
}

TEST(QueryConditions, AnythingElseIsRefusedNamingTheText) {
  for (std::string_view text : {"", "name", "name =", "= 3", "name = 'open", "a = 1 AND", "a = 1 b = 2",
                                "a = 1 XOR b = 2", "a ~ 1", "a LIKEx", "a = 1; DROP TABLE t", "a = 1 AND(b = 2)"}) {
    const auto got = parseConditions(text);
    ASSERT_FALSE(got) << text << " -> " << shape(*got);
    EXPECT_EQ(got.error().message(), "无法解析查询条件: " + std::string(text));
  }
}

}  // namespace
}  // namespace orbilune::service::skill::tools
