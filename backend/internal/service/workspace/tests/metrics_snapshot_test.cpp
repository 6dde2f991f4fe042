// Reading a publish job's metrics snapshot: only an object of whole numbers.

#include <gtest/gtest.h>

#include "internal/service/workspace/metrics_snapshot.h"

namespace orbilune::service::workspace {
namespace {

// A refusal comes back as an empty optional, so an empty object, which reads as an empty snapshot,
// stays distinct from blank or broken text.
TEST(MetricsSnapshot, OnlyAnObjectOfWholeNumbersReads) {
  const auto read = parseMetricsSnapshot(R"({"views":120,"likes":8})");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (MetricsSnapshot{{"likes", 8}, {"views", 120}}));
  EXPECT_EQ(parseMetricsSnapshot(" {} "), MetricsSnapshot{});
  // For a repeated key the last value wins, so -3 gives way to 4.
  EXPECT_EQ(parseMetricsSnapshot(R"({"views":-3,"views":4})"), (MetricsSnapshot{{"views", 4}}));
  EXPECT_EQ(parseMetricsSnapshot(R"({"views":9223372036854775807})"),
            (MetricsSnapshot{{"views", 9223372036854775807}}));
  // 1.0 and 1e2 are refused although their values are whole: a number must be written without
  // fraction or exponent. The two long integers lie one step outside the int64 range.
  for (const char* text : {"", "  \n", "null", "[1]", "7", R"({"views":1.5})", R"({"views":1.0})", R"({"views":1e2})",
                           R"({"views":"3"})", R"({"views":{"n":1}})", R"({"views":null})",
                           R"({"views":9223372036854775808})", R"({"views":-9223372036854775809})", R"({"views":1)",
                           R"({"views":1} x)"}) {
    EXPECT_FALSE(parseMetricsSnapshot(text)) << text;
  }
}

}  // namespace
}  // namespace orbilune::service::workspace
