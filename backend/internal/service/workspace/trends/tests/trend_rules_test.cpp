// The shared trend query rules, the feed status block and the forecast of
// one trend, worked by hand.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/config/config.h"
#include "internal/model/trend_item.h"
#include "internal/service/workspace/trends/tests/fixed_now.h"
#include "internal/service/workspace/trends/trend_rules.h"
#include "pkg/platform/json/record.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::service::workspace::trends {
namespace {

using orbilune::model::DateTime;
using Query = std::vector<std::pair<std::string, std::string>>;
using Texts = std::vector<std::string>;

// The values of platforms are collected before those of platform, each in query order, and a
// repeat keeps its first place. So weibo comes last in the second case although the query names it
// first.
TEST(TrendPlatforms, QueryValuesSplitAtCommasTrimmedAndKeptOnceInFirstOrder) {
  struct Case {
    const char* name;
    Query query;
    Texts want;
  };
  const Case cases[] = {
      {"blank and empty entries, a repeat in platform",
       {{"platforms", "douyin, kuaishou,,douyin"}, {"platform", "douyin"}},
       {"douyin", "kuaishou"}},
      {"platforms come before platform whatever the query order",
       {{"platform", "weibo"}, {"platforms", "douyin"}, {"platforms", "zhihu,bilibili"}},
       {"douyin", "zhihu", "bilibili", "weibo"}},
      {"case counts", {{"platforms", "Douyin,douyin"}}, {"Douyin", "douyin"}},
      {"other keys are not read", {{"platformz", "douyin"}, {"limit", "3"}}, {}},
      {"only separators and blanks", {{"platforms", " , ,"}, {"platform", ""}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(trendPlatformsFromQuery(c.query), c.want) << c.name;
  // The bytes e3 80 80 are the ideographic space, which is trimmed like an ASCII blank. The
  // literal is split before the b, because b is a hex digit and would otherwise be read as part of
  // the escape.
  EXPECT_EQ(normalizeTrendPlatforms({" a ", "b", "a", "\xe3\x80\x80" "b\xe3\x80\x80", ""}), (Texts{"a", "b"}));
}

// The steps run in a fixed order: absent or unreadable text takes the fallback, a value below 1
// becomes 18, a positive maxLimit caps it, and 100 caps the result.
TEST(TrendLimit, FallbackFloorConfiguredCapAndHardCap) {
  struct Case {
    std::optional<std::string> limit;
    int64_t fallback;
    int64_t maxLimit;
    int64_t want;
  };
  // The order shows where steps meet: "0" with a maxLimit of 10 becomes 18 and then 10, and an
  // absent limit with a fallback of 0 still ends at 18. A maxLimit of 0 or -1 sets no cap, so 500
  // stops at 100.
  const Case cases[] = {
      {std::nullopt, 30, 50, 30},
      {"", 30, 50, 30},
      {"many", 30, 50, 30},
      {"7.5", 30, 50, 30},
      {"99999999999999999999", 30, 50, 30},  // out of range reads as not a number
      {"0", 30, 50, 18},
      {"-4", 30, 50, 18},
      {"0", 0, 10, 10},
      {" 7 ", 30, 50, 7},
      {"+7", 30, 50, 7},
      {"80", 30, 50, 50},
      {"80", 30, 0, 80},
      {"500", 30, 0, 100},
      {"500", 30, -1, 100},
      {"500", 30, 200, 100},
      {std::nullopt, 0, 0, 18},
  };
  for (const Case& c : cases) {
    // The view points into the case's string, and an absent limit is passed on as absent rather
    // than as empty text.
    const auto limit = c.limit ? std::optional<std::string_view>(*c.limit) : std::nullopt;
    EXPECT_EQ(trendLimitFromQuery(limit, c.fallback, c.maxLimit), c.want)
        << (c.limit ? *c.limit : "(absent)") << " fallback " << c.fallback << " max " << c.maxLimit;
  }
}

// Compares the whole written record, so the names and order of the keys are fixed as well as their
// values.
TEST(TrendSourceStatusBlock, UnderTheDefaultSettingsNothingIsConfiguredAndAllFourAreMissing) {
  const TrendSourceStatus s = trendSourceStatus(config::Default().trend_data);
  EXPECT_EQ(platform::json::writeRecord(s).value(),
            R"({"enabled":false,"provider":"","source_label":"","mode":"central_hotspot_service",)"
            R"("client_role":"query_and_cache","cache_ttl":300,"max_limit":50,"configured":false,)"
            R"("missing_fields":["trend_data.provider","trend_data.base_url","trend_data.hot_endpoint",)"
            R"("trend_data.api_key"]})");
}

// Missing fields are listed whether or not the feed is enabled; configured needs both the switch
// and an empty list. Values of blanks count as missing, and a blank source label shows the trimmed
// provider.
TEST(TrendSourceStatusBlock, ConfiguredNeedsEnabledAndEveryRequiredSetting) {
  config::TrendDataConfig full = config::Default().trend_data;
  full.provider = " hotfeed ";
  full.base_url = "https://feed.test";
  full.hot_endpoint = "/hot";
  full.api_key = "k";
  struct Case {
    const char* name;
    bool enabled;
    std::string provider;
    std::string sourceLabel;
    std::string baseURL;
    bool configured;
    Texts missing;
    std::string shownProvider;
    std::string shownLabel;
  };
  const Case cases[] = {
      {"enabled and complete", true, full.provider, "", full.base_url, true, {}, "hotfeed", "hotfeed"},
      {"complete but off", false, full.provider, " Feed ", full.base_url, false, {}, "hotfeed", "Feed"},
      {"a provider of blanks", true, "   ", "", full.base_url, false, {"trend_data.provider"}, "", ""},
      {"no base url", true, full.provider, "", " ", false, {"trend_data.base_url"}, "hotfeed", "hotfeed"},
  };
  for (const Case& c : cases) {
    config::TrendDataConfig t = full;
    t.enabled = c.enabled;
    t.provider = c.provider;
    t.source_label = c.sourceLabel;
    t.base_url = c.baseURL;
    const TrendSourceStatus s = trendSourceStatus(t);
    EXPECT_EQ(s.Configured, c.configured) << c.name;
    EXPECT_EQ(s.MissingFields, c.missing) << c.name;
    EXPECT_EQ(s.Provider, c.shownProvider) << c.name;
    EXPECT_EQ(s.SourceLabel, c.shownLabel) << c.name;
  }
  // None missing is an empty list, never null.
  EXPECT_NE(platform::json::writeRecord(trendSourceStatus(full)).value().find(R"("missing_fields":[])"),
            std::string::npos);
}

// Fields left out, such as status and source, keep their defaults; nanos places a capture between
// two whole seconds.
orbilune::model::TrendItem trendAt(int64_t heat, int64_t capturedUnix, std::string risk, int32_t nanos = 0) {
  return {.ID = "t1",
          .WorkspaceID = "ws-1",
          .Platform = "douyin",
          .Keyword = "k",
          .Title = "t",
          .HeatScore = heat,
          .RiskLevel = std::move(risk),
          .CapturedAt = DateTime::fromUnix(capturedUnix, nanos, 0)};
}

// Freshness F is 100 - 4 * hours, held between 18 and 100, and confidence is int(F * 0.25) plus a
// base set by the risk. For high risk at two hours, F is 92 and 23 + 40 = 63; at thirty hours F is
// held at 18 and 4 + 40 = 44.
TEST(TrendForecastRule, TheWorkedExamples) {
  struct Case {
    int64_t heat;
    int64_t ageSeconds;
    std::string risk;
    int64_t forecast, delta, confidence;
    std::string label, window;
  };
  // A blank or unknown risk gives the same numbers as low. The delta is the forecast minus the
  // current heat, as in 14011 - 9914 = 4097, and is 0 where the forecast would fall below the
  // heat.
  const Case cases[] = {
      {1000, 0, "low", 1606, 606, 81, "steadily strengthening", "6-12h"},
      {1000, 30 * 3600, "high", 1000, 0, 44, "watch", "within 24h"},
      {10000, 2 * 3600, "high", 11214, 1214, 63, "high probability rising", "6-12h"},
      {9914, 0, "medium", 14011, 4097, 73, "high probability rising", "6-12h"},
      // The factor and confidence base take the risk lower-cased and trimmed.
      {9914, 0, "MEDIUM ", 14011, 4097, 73, "high probability rising", "6-12h"},
      {1000, 0, "", 1606, 606, 81, "steadily strengthening", "6-12h"},
      {1000, 0, "severe", 1606, 606, 81, "steadily strengthening", "6-12h"},
      // A negative heat never forecasts below itself.
      {-5, 0, "low", -5, 0, 81, "watch", "6-12h"},
  };
  const DateTime now = DateTime::fromUnix(kNow, 0, 0);
  for (const Case& c : cases) {
    const TrendForecast f = buildTrendForecast(now, trendAt(c.heat, kNow - c.ageSeconds, c.risk));
    const std::string name = std::to_string(c.heat) + "/" + std::to_string(c.ageSeconds) + "/" + c.risk;
    EXPECT_EQ(f.ForecastHeat, c.forecast) << name;
    EXPECT_EQ(f.ForecastDelta, c.delta) << name;
    EXPECT_EQ(f.ConfidenceScore, c.confidence) << name;
    EXPECT_EQ(f.ForecastLabel, c.label) << name;
    EXPECT_EQ(f.ForecastWindow, c.window) << name;
    EXPECT_EQ(f.HeatScore, c.heat) << name;
    EXPECT_EQ(f.RiskLevel, c.risk) << name;  // copied unchanged
  }
  EXPECT_EQ(buildTrendForecast(now, trendAt(1000, kNow, "low")).Reason, "Heat 1000, collected 0 hours ago, risk low.");
}

// Rounding to even sends 2.5 hours to 2 but 3.5 to 4, and one second past 1.5 hours is no longer a
// tie and gives 2. The risk is trimmed with its case kept, a blank one reads as low, and a future
// capture counts as 0 hours.
TEST(TrendForecastRule, TheReasonRoundsHalvesToEvenAndShowsTheTrimmedRisk) {
  struct Case {
    int64_t ageSeconds;
    std::string risk;
    std::string reason;
  };
  const Case cases[] = {
      {9000, "low", "Heat 500, collected 2 hours ago, risk low."},           // 2.5 h
      {12600, "low", "Heat 500, collected 4 hours ago, risk low."},          // 3.5 h
      {1800, " HIGH ", "Heat 500, collected 0 hours ago, risk HIGH."},       // 0.5 h
      {5401, "", "Heat 500, collected 2 hours ago, risk low."},              // just past 1.5 h
      {-7200, "medium", "Heat 500, collected 0 hours ago, risk medium."},    // in the future
  };
  const DateTime now = DateTime::fromUnix(kNow, 0, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(buildTrendForecast(now, trendAt(500, kNow - c.ageSeconds, c.risk)).Reason, c.reason) << c.ageSeconds;
  }
}

TEST(TrendForecastRule, WindowsAndFreshnessAtTheirEdges) {
  struct Case {
    int64_t ageSeconds;
    int32_t nanosBefore;  // the capture that much earlier again
    std::string window;
    int64_t confidence;  // low risk: int(F * 0.25) + 56, within 35..92
  };
  // Both edges belong to the fresher window. At exactly six hours F is 76 and confidence is 19 +
  // 56 = 75; one nanosecond more gives 12-24h, and the cut to an integer drops confidence to 74.
  // At sixteen hours F is 36, giving 9 + 56 = 65.
  const Case cases[] = {
      {-3600, 0, "6-12h", 81},           // in the future: age 0, freshness 100
      {6 * 3600, 0, "6-12h", 75},        // F 76
      {6 * 3600, 1, "12-24h", 74},       // F just below 76
      {16 * 3600, 0, "12-24h", 65},      // F 36
      {16 * 3600, 1, "within 24h", 64},
      {30 * 3600, 0, "within 24h", 60},  // F held at 18
  };
  const DateTime now = DateTime::fromUnix(kNow, 0, 0);
  for (const Case& c : cases) {
    int64_t captured = kNow - c.ageSeconds;
    int32_t nanos = 0;
    // Borrows a second so that the nanoseconds stay within 0 to 999,999,999: one nanosecond before
    // a second is the previous second with 999,999,999.
    if (c.nanosBefore) {
      captured -= 1;
      nanos = 1'000'000'000 - c.nanosBefore;
    }
    const TrendForecast f = buildTrendForecast(now, trendAt(1000, captured, "low", nanos));
    EXPECT_EQ(f.ForecastWindow, c.window) << c.ageSeconds << "+" << c.nanosBefore;
    EXPECT_EQ(f.ConfidenceScore, c.confidence) << c.ageSeconds << "+" << c.nanosBefore;
  }
  // A trend from the zero time is very old, not an overflow.
  const TrendForecast ancient = buildTrendForecast(now, {.HeatScore = 1000, .RiskLevel = "high"});
  // The age is enormous but F stops at 18, so the numbers equal those of the high-risk case at
  // thirty hours: no growth and 4 + 40 = 44.
  EXPECT_EQ(ancient.ForecastWindow, "within 24h");
  EXPECT_EQ(ancient.ForecastHeat, 1000);
  EXPECT_EQ(ancient.ConfidenceScore, 44);
}

}  // namespace
}  // namespace orbilune::service::workspace::trends
