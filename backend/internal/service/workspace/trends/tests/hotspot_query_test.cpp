/*
 * Checks the generated hotspot feed at three levels: the item builder with its topic and heat
 * helpers, the API key check, and the service that joins settings, clock and query. The builder is
 * handed one fixed UTC second, so ranks, heat, links and capture times can be expected as
 * literals. An item's zero-based index sets its platform, category, topic, heat, rank and age, and
 * the tables name items by that index. The service test adds a clock with a fraction of a second
 * and checks how limits, blank categories and configured platforms reach the builder.
 */
#include "internal/service/workspace/trends/hotspot_query.h"
#include "internal/service/workspace/trends/trend_simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pkg/platform/clock.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::service::workspace::trends {
namespace {

using testing::k20240102;

// The offset of 0 makes this UTC, as the builder takes now to be; the first test checks that
// CapturedAt keeps it.
const orbilune::model::DateTime kNowTime = orbilune::model::DateTime::fromUnix(k20240102, 0, 0);

std::vector<DemoHotspot> build(const std::vector<std::string>& platforms, std::string_view category,
                               int64_t count, std::string_view site = "https://site.example") {
  return buildDemoHotspots(platforms, category, count, kNowTime, site);
}

// With three platforms, item i takes platform i mod 3 and category i / 3, so index 4 is kuaishou
// in the second category, news, and index 6 is douyin in the third, finance.
TEST(BuildDemoHotspots, DefaultPlatformsWalkEveryPlatformBeforeTheNextCategory) {
  const auto items = build({}, "all", 18);
  ASSERT_EQ(items.size(), 18u);
  // Heat falls by 137 per index from a start that depends on the platform: douyin goes from 9914
  // at 0 to 9914 - 3 * 137 = 9503 at 3 and 9092 at 6.
  const struct {
    std::size_t at;
    const char* platform;
    const char* category;
    const char* keyword;
    int64_t heat;
    const char* risk;
  } want[] = {
      {0, "douyin", "tech", "AI workflow side projects", 9914, "medium"},
      {1, "kuaishou", "tech", "domestic model updates", 9815, "low"},
      {2, "xiaohongshu", "tech", "smart hardware reviews", 9735, "low"},
      {3, "douyin", "news", "public safety explainers", 9503, "high"},
      {4, "kuaishou", "news", "city service updates", 9404, "medium"},
      {6, "douyin", "finance", "gold price discussion", 9092, "high"},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(w.at);
    const DemoHotspot& it = items[w.at];
    EXPECT_EQ(it.Platform, w.platform);
    EXPECT_EQ(it.Category, w.category);
    EXPECT_EQ(it.Keyword, w.keyword);
    EXPECT_EQ(it.HeatScore, w.heat);
    EXPECT_EQ(it.RiskLevel, w.risk);
    EXPECT_EQ(it.Rank, static_cast<int64_t>(w.at) + 1);
    EXPECT_EQ(it.Source, "orbilune-demo-central");
    // Items grow older by nine minutes per index: index 6 is captured 540 * 6 = 3240 seconds
    // before now.
    EXPECT_EQ(it.CapturedAt.unix(), k20240102 - 540 * static_cast<int64_t>(w.at));
  }
  // Titles and summaries show display names ("Douyin", "tech AI"), while the link is built from
  // the raw keys.
  EXPECT_EQ(items[0].Title, "Douyin: AI workflow side projects is rising in tech AI");
  EXPECT_EQ(items[0].Summary,
            "Server-side simulated central hotspot: Douyin has sustained discussion in tech AI, suitable for topics, "
            "scripts, and review queues.");
  EXPECT_EQ(items[0].URL, "https://site.example/hotspots/douyin/tech/1");
  EXPECT_EQ(items[0].CapturedAt.offsetSeconds(), 0);
}

// A single platform moves to the next category with every item, so eighteen items are just enough
// to reach the last one, general.
TEST(BuildDemoHotspots, OnePlatformRunsThroughTheEighteenCategoriesOnce) {
  const auto items = build({"video_account"}, "", 18);
  std::set<std::string> categories;
  for (const auto& it : items) categories.insert(it.Category);
  EXPECT_EQ(categories.size(), 18u);
  EXPECT_EQ(items[0].Category, "tech");
  EXPECT_EQ(items[17].Category, "general");
  EXPECT_EQ(items[17].Keyword, "frequent comment question");  // 17 mod 4
  EXPECT_EQ(items[0].Title, "Video account: AI workflow side projects is rising in tech AI");
}

// The table lookup is case-sensitive: "Tech" misses the "tech" entry, so the key itself serves as
// topic stem and as label in the title.
TEST(BuildDemoHotspots, ACategoryOutsideTheTableKeepsItsCaseAndHasTwoTopics) {
  const auto items = build({"douyin", "weibo"}, "Tech", 6, "https://site.example/");
  ASSERT_EQ(items.size(), 6u);
  const char* keywords[] = {"Tech trend", "Tech topic", "Tech trend", "Tech topic", "Tech trend", "Tech topic"};
  const char* risks[] = {"medium", "low", "low", "low", "low", "medium"};
  for (std::size_t b = 0; b < items.size(); ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(items[b].Category, "Tech");
    EXPECT_EQ(items[b].Keyword, keywords[b]);
    EXPECT_EQ(items[b].RiskLevel, risks[b]);
  }
  EXPECT_EQ(items[1].Title, "Weibo: Tech topic is rising in Tech");
  EXPECT_EQ(items[1].URL, "https://site.example/hotspots/weibo/Tech/2");
  // The same index gives different topics: 5 mod 4 = 1 picks the second of four for "tech", 5 mod
  // 2 = 1 picks "topic" for "Tech".
  EXPECT_EQ(demoTrendTopic("tech", 5), "domestic model updates");
  EXPECT_EQ(demoTrendTopic("Tech", 5), "Tech topic");
}

// A hundred items take the falling line low enough to meet the floor. At index 64 douyin's line is
// 9914 - 64 * 137 = 1146, so the pattern 1200 + 63 * (64 mod 17) = 2019 replaces it.
TEST(BuildDemoHotspots, HeatFallsBackToTheFloorPatternWhereTheLineCrossesIt) {
  const auto items = build({"douyin", "kuaishou", "xiaohongshu", "someplatform"}, "tech", 100, "");
  auto heatOf = [&](const char* platform, int64_t index) {
    // Platform p sits at every index with index mod 4 == its position.
    EXPECT_EQ(items[static_cast<std::size_t>(index)].Platform, platform);
    return items[static_cast<std::size_t>(index)].HeatScore;
  };
  EXPECT_EQ(demoHeatScore("douyin", 64), 2019);
  EXPECT_EQ(demoHeatScore("kuaishou", 64), 2019);
  // The platforms cross at different indexes: kuaishou is still on its line at 63 (1321) and would
  // be at 1184 at 64, while xiaohongshu holds at 64 (1241) and gives way at 65.
  EXPECT_EQ(demoHeatScore("kuaishou", 63), 1321);
  EXPECT_EQ(demoHeatScore("xiaohongshu", 64), 1241);
  EXPECT_EQ(demoHeatScore("xiaohongshu", 65), 2082);
  EXPECT_EQ(heatOf("douyin", 64), 2019);
  EXPECT_EQ(heatOf("kuaishou", 65), 1200 + 63 * (65 % 17));
  EXPECT_EQ(items[0].URL, "/hotspots/douyin/tech/1");  // no site: the bare path
}

TEST(ValidTrendDataAPIKey, AdmitsOnlyTheConfiguredKeyInEitherHeader) {
  using Header = std::optional<std::string>;
  // The views point into the case's own strings, so the table must outlive the call; an absent
  // header stays distinct from an empty one.
  auto view = [](const Header& h) { return h ? std::optional<std::string_view>(*h) : std::nullopt; };
  const std::string key = "k\xc3\xa9y-42";  // a multi-byte character inside
  // Two cases guard against empty matching empty: with a blank configured key, blank headers would
  // be equal to it after trimming. Another shows that a wrong but non-blank X-API-Key is final,
  // even beside a correct Authorization.
  const struct {
    const char* name;
    std::string configured;
    Header xAPIKey;
    Header authorization;
    bool admitted;
  } cases[] = {
      {"no key configured", "", "", "", false},
      {"blank key configured", "  ", " ", "Bearer  ", false},
      {"no key presented", key, std::nullopt, std::nullopt, false},
      {"X-API-Key", key, key, std::nullopt, true},
      {"X-API-Key trimmed", key, " " + key + "\t", std::nullopt, true},
      {"configured key trimmed", " " + key + " ", key, std::nullopt, true},
      {"bearer", key, std::nullopt, "Bearer " + key, true},
      {"bearer with extra blanks", key, std::nullopt, "Bearer   " + key + " ", true},
      {"blank X-API-Key falls to Authorization", key, "  ", "Bearer " + key, true},
      {"scheme in lower case", key, std::nullopt, "bearer " + key, false},
      {"another scheme", key, std::nullopt, "Basic " + key, false},
      {"the bare key as Authorization", key, std::nullopt, key, false},
      {"wrong X-API-Key decides alone", key, "wrong", "Bearer " + key, false},
      {"last byte differs", key, "k\xc3\xa9y-43", std::nullopt, false},
      {"a byte of the multi-byte character differs", key, "k\xc3\xa8y-42", std::nullopt, false},
      {"longer", key, key + "x", std::nullopt, false},
      {"prefix", key, key.substr(0, 3), std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validTrendDataAPIKey(c.configured, view(c.xAPIKey), view(c.authorization)), c.admitted);
  }
}

TEST(HotspotQueryService, ReadsLimitPlatformsAndCategoryAsTheTrendListDoes) {
  // The extra 700 ms must not show in the answer: GeneratedAt is expected at the whole second.
  auto clock = std::make_shared<platform::FakeClock>(testing::kAt20240102 + std::chrono::milliseconds(700));
  config::TrendDataConfig settings;
  settings.max_limit = 50;
  const HotspotQueryService uncapped(config::TrendDataConfig{}, clock, "https://site.example");
  const HotspotQueryService service(settings, clock, "https://site.example");

  // Zero, negative and non-numeric limits become 18 instead of an error. 500 stops at the
  // configured 50, or at 100 where the settings give no cap.
  const struct {
    std::optional<std::string> limit;
    const HotspotQueryService* service;
    std::size_t want;
  } limits[] = {{std::nullopt, &service, 18}, {"0", &service, 18},    {"x", &service, 18},   {"-3", &service, 18},
                {" 7 ", &service, 7},         {"500", &service, 50},  {"500", &uncapped, 100}};
  for (const auto& l : limits) {
    SCOPED_TRACE(l.limit.value_or("<none>"));
    EXPECT_EQ(l.service->queryDemoHotspots({.limit = l.limit}).Items.size(), l.want);
  }

  // A category of blanks means every category, so with three platforms index 3 is the first item
  // of news.
  const DemoHotspotAnswer a = service.queryDemoHotspots({.category = "  "});
  EXPECT_EQ(a.GeneratedAt.unix(), k20240102);
  EXPECT_EQ(a.GeneratedAt.nanosecond(), 0);
  EXPECT_EQ(a.Items[0].CapturedAt, a.GeneratedAt);
  EXPECT_EQ(a.Items[3].Category, "news");

  config::TrendDataConfig withDefaults = settings;
  // Configured names are trimmed and blanks dropped before they cycle, otherwise item 0 would
  // carry spaces and item 1 would have no platform.
  withDefaults.default_platforms = {" weibo ", "", "zhihu", "weibo"};
  const HotspotQueryService defaults(withDefaults, clock, "");
  const auto fromSettings = defaults.queryDemoHotspots({.category = " food ", .limit = "3"}).Items;
  ASSERT_EQ(fromSettings.size(), 3u);
  EXPECT_EQ(fromSettings[0].Platform, "weibo");
  EXPECT_EQ(fromSettings[1].Platform, "zhihu");
  EXPECT_EQ(fromSettings[2].Platform, "weibo");
  EXPECT_EQ(fromSettings[0].Category, "food");
  // Platforms in the query replace the configured defaults instead of adding to them.
  const auto fromQuery = defaults.queryDemoHotspots({.platforms = {"bilibili"}, .limit = "1"}).Items;
  EXPECT_EQ(fromQuery.at(0).Platform, "bilibili");
}

}  // namespace
}  // namespace orbilune::service::workspace::trends
