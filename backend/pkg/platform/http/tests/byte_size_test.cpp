/*
 * Pins parseByteSize as a decimal parser, where K, M and G scale by powers of 1000 and malformed
 * text gives an empty result.
 */
#include "pkg/platform/http/byte_size.h"

#include <gtest/gtest.h>

namespace orbilune::platform::http {
namespace {

TEST(ParseByteSize, DecimalUnits) {
  const std::pair<const char*, int64_t> cases[] = {
      {"512", 512}, {"2K", 2'000}, {"64M", 64'000'000}, {"64MB", 64'000'000}, {"1g", 1'000'000'000},
  };
  for (const auto& [text, bytes] : cases) {
    auto got = parseByteSize(text);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(*got, bytes) << text;
  }
}

TEST(ParseByteSize, RejectsMalformedText) {
  // The last one overflows: the number alone fits int64_t, times 1000 it does not.
  for (const char* text : {"", "M", "-1", "64X", "64MiB", "9223372036854775807K"}) {
    EXPECT_FALSE(parseByteSize(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace orbilune::platform::http
