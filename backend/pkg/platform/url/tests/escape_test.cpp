/*
 * Checks percent-encoding for path segments and query values against fixed strings, then decodes
 * each result to prove that the original bytes come back.
 */
#include "pkg/platform/url/escape.h"

#include <gtest/gtest.h>

#include <string>

#include "pkg/platform/http/percent.h"

namespace orbilune::platform {
namespace {

TEST(PathSegmentEscape, EncodesAllThatCouldLeaveTheSegment) {
  struct Case {
    std::string in;
    std::string want;
  };
  // The row with a NUL passes its length, 4, because a string built from the bare literal would
  // end at the NUL.
  const Case cases[] = {
      {"a b/c%", "a%20b%2Fc%25"},
      {"web-search_v1.2~x", "web-search_v1.2~x"},
      {"..", ".."},
      {"a?b#c;d,e", "a%3Fb%23c%3Bd%2Ce"},
      {":@&=+$", ":@&=+$"},
      {"!'()*", "%21%27%28%29%2A"},
      {"a\\b\"c<d>", "a%5Cb%22c%3Cd%3E"},
      {"技能", "%E6%8A%80%E8%83%BD"},
      {std::string("n\0l\n", 4), "n%00l%0A"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string got = pathSegmentEscape(c.in);
    EXPECT_EQ(got, c.want);
    std::string back;
    // With false a "+" stays a plus, which the ":@&=+$" row needs, as the path form leaves it
    // unencoded.
    http::percentDecode(got, false, back);
    EXPECT_EQ(back, c.in);
  }
}

TEST(QueryEscape, EncodesAFormValue) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"a b&c=d", "a+b%26c%3Dd"},
      {"web search 搜索", "web+search+%E6%90%9C%E7%B4%A2"},
      {"1+1/2?#%", "1%2B1%2F2%3F%23%25"},
      {"-._~", "-._~"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string got = queryEscape(c.in);
    EXPECT_EQ(got, c.want);
    std::string back;
    // With true a "+" reads back as a blank; a real plus survives because queryEscape wrote it as
    // %2B.
    http::percentDecode(got, true, back);
    EXPECT_EQ(back, c.in);
  }
}

}  // namespace
}  // namespace orbilune::platform
