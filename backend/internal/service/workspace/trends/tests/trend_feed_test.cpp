// The hotspot feed's readers (reply shapes, alias keys, value kinds) and
// the address a query goes to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/service/workspace/trends/trend_feed.h"
#include "pkg/platform/json/value_field.h"

namespace orbilune::service::workspace::trends {
namespace {

using platform::Value;

// Text that does not parse is recorded as a failure, but the test goes on with a default Value
// rather than dereferencing a missing result.
Value parsed(const std::string& json) {
  auto v = platform::json::readValue(json);
  EXPECT_TRUE(v) << json;
  return v ? *v : Value();
}

// Anything but an object becomes an empty map, in which no alias is found.
Value::Map object(const std::string& json) {
  const Value v = parsed(json);
  return v.asMap() ? *v.asMap() : Value::Map{};
}

std::vector<std::string> keywords(const std::vector<ExternalTrendItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.keyword);
  return out;
}

// The search goes through data first, entering it when it is an object, and then the outer keys.
// Within one level the key order of the search decides, not the order in the reply: items comes
// before list, and results before trends.
TEST(TrendFeedPayload, FindsTheFirstArrayInEveryAcceptedShape) {
  struct Case {
    std::string reply;
    std::vector<std::string> keywords;
  };
  // Entries that are not objects are dropped, but an object without a keyword is kept here with an
  // empty one, hence {"k", ""}. Judging whether an item is usable is left to the refresh.
  const Case cases[] = {
      {R"([{"keyword":"bare"}])", {"bare"}},
      {R"({"data":{"items":[{"keyword":"nested"}]}})", {"nested"}},
      {R"({"data":[{"keyword":"a"},{"keyword":"b"}]})", {"a", "b"}},
      {R"({"items":[{"keyword":"items"}],"list":[{"keyword":"list"}]})", {"items"}},
      // An inner object without any of the four keys: the outer search goes on.
      {R"({"data":{"total":3},"list":[{"keyword":"outer list"}]})", {"outer list"}},
      {R"({"data":{"results":[{"keyword":"r"}],"trends":[{"keyword":"t"}]}})", {"r"}},
      // Other kinds are passed over.
      {R"({"data":"none","trends":[{"keyword":"t"}]})", {"t"}},
      // The first array ends the search even with nothing usable in it.
      {R"({"data":[1,"x",null],"items":[{"keyword":"late"}]})", {}},
      {R"({"results":[{"keyword":"k"},[1],"s",{"title":"only title"}]})", {"k", ""}},
      {R"("just text")", {}},
      {R"({"other":[{"keyword":"x"}]})", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keywords(normalizeTrendPayload(parsed(c.reply))), c.keywords) << c.reply;
  }
}

// Aliases have a rank: source_platform and channel both name a platform, and source_platform wins.
// The time is 03:04:05 at +08:00, which is 19:04:05 UTC on the day before.
TEST(TrendFeedPayload, ReadsEachFieldThroughItsAliases) {
  // The parsed Value is a temporary that lasts until the end of this statement, so the list has to
  // be consumed inside the same expression.
  const auto items = normalizeTrendList(*parsed(R"([{
      "source_platform":"douyin","channel":"weibo","query":" q ","topic_title":"T","jump_url":"u",
      "hot_value":"77","tag":"tech","reason":"why","safety_level":"low","provider":"p",
      "timestamp":"2024-01-02T03:04:05+08:00"}])").asList());
  ASSERT_EQ(items.size(), 1u);
  const ExternalTrendItem& i = items[0];
  EXPECT_EQ(i.platform, "douyin");
  EXPECT_EQ(i.keyword, "q");
  EXPECT_EQ(i.title, "T");
  EXPECT_EQ(i.url, "u");
  EXPECT_EQ(i.heatScore, 77);
  EXPECT_EQ(i.category, "tech");
  EXPECT_EQ(i.summary, "why");
  EXPECT_EQ(i.riskLevel, "low");
  EXPECT_EQ(i.source, "p");
  ASSERT_TRUE(i.capturedAt);
  EXPECT_EQ(i.capturedAt->utc().rfc3339(), "2024-01-01T19:04:05Z");
}

// Aliases are tried in the order of the call, and a blank, null or container value moves on to the
// next one. Whole numbers are written without a decimal point, and an empty result means no alias
// had text.
TEST(TrendFeedFields, TextTakesScalarsTrimmedAndSkipsBlankNullAndContainers) {
  struct Case {
    std::string item;
    std::string text;
  };
  const Case cases[] = {
      {R"({"a":"  x  "})", "x"},
      {R"({"a":"   ","b":"next"})", "next"},
      {R"({"a":null,"b":"after null"})", "after null"},
      {R"({"a":12000})", "12000"},
      {R"({"a":12000.5})", "12000.5"},
      {R"({"a":-3})", "-3"},
      {R"({"a":true})", "true"},
      {R"({"a":false})", "false"},
      {R"({"a":[1],"b":{"c":1},"c":"plain"})", "plain"},
      {R"({"z":"not an alias"})", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(firstMapString(object(c.item), {"a", "b", "c"}), c.text) << c.item;
}

// A string must be a whole decimal number after trimming; "12a" is skipped for the next alias, and
// "1.2w" with no other alias leaves 0.
TEST(TrendFeedFields, IntegersTakeNumbersCutTowardZeroAndDecimalStrings) {
  struct Case {
    std::string item;
    int64_t value;
  };
  // Overflow depends on the kind: a string beyond int64 counts as unreadable and the search moves
  // on to score, while the number 1e300 is clamped to INT64_MAX.
  const Case cases[] = {
      {R"({"heat":"12000"})", 12000},
      {R"({"heat":12000.9})", 12000},
      {R"({"heat":-5.9})", -5},
      {R"({"heat":"1.2w"})", 0},
      {R"({"heat":" +42 "})", 42},
      {R"({"heat":"-7"})", -7},
      {R"({"heat":"12a","score":"9"})", 9},
      {R"({"heat":"99999999999999999999","score":3})", 3},
      {R"({"heat":true,"score":null,"hot":"8"})", 8},
      {R"({"heat":1e300})", INT64_MAX},
      {R"({})", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(firstMapInt(object(c.item), {"heat", "score", "hot"}), c.value) << c.item;
}

// Unix seconds are not accepted as a number or as text: 1704164645 is the very instant of the
// first case, yet the search passes on to b. An offset is required too, so the form with a space
// and no zone gives no time.
TEST(TrendFeedFields, TimesTakeRfc3339TextOnly) {
  struct Case {
    std::string item;
    std::string utc;  // empty: no time
  };
  const Case cases[] = {
      {R"({"a":"2024-01-02T03:04:05Z"})", "2024-01-02T03:04:05Z"},
      {R"({"a":" 2024-01-02T03:04:05.250-01:00 "})", "2024-01-02T04:04:05Z"},
      {R"({"a":1704164645,"b":"2024-05-06T07:08:09Z"})", "2024-05-06T07:08:09Z"},
      {R"({"a":"1704164645"})", ""},
      {R"({"a":"2024-01-02 03:04:05"})", ""},
      {R"({"a":"yesterday","b":null})", ""},
  };
  for (const Case& c : cases) {
    const auto t = firstMapTime(object(c.item), {"a", "b"});
    EXPECT_EQ(t ? t->utc().rfc3339() : std::string(), c.utc) << c.item;
  }
}

// The parts are trimmed and joined with one slash. Parameters already in the endpoint survive
// unless the query sets the same name: limit=9 gives way to 18, while a and b stay and are sorted
// in with the rest. The "+" in x+y is a space and is written as "+" again.
TEST(TrendFeedAddress, JoinsTheEndpointAndWritesTheQuerySorted) {
  config::TrendDataConfig s{.base_url = " http://feed.test:8080/// ", .hot_endpoint = " v1/hot?b=1&a=x+y&limit=9 "};
  auto url = trendFeedURL(s, "ws 1", {"douyin", "kuaishou", "xiaohongshu"}, 18, " tech ");
  ASSERT_TRUE(url) << url.error().message();
  EXPECT_EQ(*url,
            "http://feed.test:8080/v1/hot?a=x+y&b=1&category=tech&client=desktop&limit=18"
            "&platforms=douyin%2Ckuaishou%2Cxiaohongshu&workspace_id=ws+1");

  // The base still ends in slashes and the endpoint now starts with one, and the result has a
  // single slash. No platforms and the category "all" leave their parameters out altogether.
  s.hot_endpoint = "/hot";
  url = trendFeedURL(s, "ws-1", {}, 5, "all");
  ASSERT_TRUE(url) << url.error().message();
  EXPECT_EQ(*url, "http://feed.test:8080/hot?client=desktop&limit=5&workspace_id=ws-1");

  // The rejected bases have, in order, a port that is not a number, no scheme, a control character
  // in the host, no host, and a broken percent escape.
  for (const char* bad : {"http://feed.test:port", "feed.test", "http://feed\x01.test", "http://", "http://h/%zz"}) {
    s.base_url = bad;
    EXPECT_FALSE(trendFeedURL(s, "ws-1", {}, 5, "")) << bad;
  }
}

}  // namespace
}  // namespace orbilune::service::workspace::trends
