// The simulated trends against the worked table and the edges of the
// heat, risk and category rules.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "internal/service/workspace/trends/trend_simulator.h"
#include "internal/service/workspace/trends/tests/fixed_now.h"
#include "pkg/platform/text.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::service::workspace::trends {
namespace {

using orbilune::model::DateTime;
using Texts = std::vector<std::string>;

// Has no trailing slash, so the expected URLs are this text followed directly by the path.
constexpr const char* kSite = "https://site.test";
// Passed in as the current time, which keeps heat, risk and capture times repeatable; only the ids
// differ between runs.
const DateTime now = DateTime::fromUnix(kNow, 0, 0);

// Fixes workspace, time and site, so a test varies only the platforms, the category and the count.
std::vector<orbilune::model::TrendItem> simulate(const Texts& platforms, const std::string& category, int64_t count) {
  return demoTrendItems("ws-1", platforms, category, count, now, kSite);
}

TEST(DemoTrendItems, TheWorkedRowsOfTheDefaultSpread) {
  const auto rows = simulate({"douyin", "kuaishou", "xiaohongshu"}, "all", 18);
  ASSERT_EQ(rows.size(), 18u);
  struct Row {
    std::size_t j;
    const char* platform;
    const char* category;
    const char* keyword;
    int64_t heat;
    const char* risk;
    int64_t minutesAgo;
  };
  // Heat is a base for each platform minus 137 per row. Douyin starts at 9914, so row 3 has 9914 -
  // 3 * 137 = 9503; xiaohongshu's base is 10009, so row 17 has 10009 - 17 * 137 = 7680.
  const Row want[] = {
      {0, "douyin", "tech", "AI workflow side projects", 9914, "medium", 0},
      {1, "kuaishou", "tech", "domestic model updates", 9815, "low", 9},
      {2, "xiaohongshu", "tech", "smart hardware reviews", 9735, "low", 18},
      {3, "douyin", "business", "low-cost growth reviews", 9503, "low", 27},
      {4, "kuaishou", "business", "private traffic conversion", 9404, "low", 36},
      {5, "xiaohongshu", "business", "store customer acquisition cases", 9324, "medium", 45},
      {17, "xiaohongshu", "education", "AI-assisted learning", 7680, "low", 153},
  };
  for (const Row& w : want) {
    const orbilune::model::TrendItem& r = rows[w.j];
    EXPECT_EQ(r.Platform, w.platform) << w.j;
    EXPECT_EQ(r.Category, w.category) << w.j;
    EXPECT_EQ(r.Keyword, w.keyword) << w.j;
    EXPECT_EQ(r.HeatScore, w.heat) << w.j;
    EXPECT_EQ(r.RiskLevel, w.risk) << w.j;
    // Each row is captured nine minutes before the previous one, so row 17 lies 17 * 9 = 153
    // minutes back.
    EXPECT_TRUE(r.CapturedAt.equal(DateTime::fromUnix(kNow - 60 * w.minutesAgo, 0, 0))) << w.j;
    // Only the capture time steps back; creation and update are the passed time for each row.
    EXPECT_TRUE(r.CreatedAt.equal(now) && r.UpdatedAt.equal(now)) << w.j;
    EXPECT_EQ(r.Source, "orbilune-simulator") << w.j;
    EXPECT_EQ(r.Status, "candidate") << w.j;
    EXPECT_EQ(r.WorkspaceID, "ws-1") << w.j;
  }
  EXPECT_EQ(rows[0].Title, "Douyin hotspot: AI workflow side projects is rising in tech AI");
  EXPECT_EQ(rows[0].Summary,
            "Simulated server hotspot: Douyin has sustained discussion in tech AI, suitable for topics, scripts, and "
            "review-ready publish packages.");
  // The link uses the platform and category keys, not their display names, and a position that
  // counts from 1.
  EXPECT_EQ(rows[0].URL, "https://site.test/simulated-hotspots/douyin/tech/1");
  EXPECT_EQ(rows[17].URL, "https://site.test/simulated-hotspots/xiaohongshu/education/18");

  std::set<std::string> ids;
  for (const auto& r : rows) {
    EXPECT_TRUE(platform::parseUUID(r.ID).has_value()) << r.ID;
    ids.insert(r.ID);
  }
  // The set drops duplicates, so equal sizes mean that no two rows share an id.
  EXPECT_EQ(ids.size(), rows.size());
}

TEST(DemoTrendItems, EmptyInputsTakeTheDefaultsAndTheSpreadCyclesPlatformsFastest) {
  const auto rows = simulate({}, "", 0);
  ASSERT_EQ(rows.size(), 18u);  // a count below 1
  EXPECT_EQ(rows[0].Platform, "douyin");
  EXPECT_EQ(rows[1].Platform, "kuaishou");
  EXPECT_EQ(rows[2].Platform, "xiaohongshu");
  EXPECT_EQ(rows[3].Platform, "douyin");
  const char* categories[] = {"tech", "business", "lifestyle", "food", "fashion", "education"};
  // The platform changes on every row and the category after a full round of the three platforms.
  // Rows 0 to 2 are tech, 3 to 5 business, and 18 rows reach six categories.
  for (std::size_t j = 0; j < rows.size(); ++j) EXPECT_EQ(rows[j].Category, categories[j / 3]) << j;
  // A negative count falls back to 18 just as zero does.
  EXPECT_EQ(simulate({}, "all", -4).size(), 18u);

  // Eight categories over one platform: the ninth row starts again at tech.
  const auto one = simulate({"weibo"}, "all", 9);
  // With one platform each row moves on to the next category, so index 7 shows the last of the
  // eight.
  EXPECT_EQ(one[7].Category, "general");
  EXPECT_EQ(one[8].Category, "tech");
}

TEST(DemoTrendItems, HeatFallsWithTheRankThenWrapsAboveTheFloor) {
  const auto rows = simulate({"douyin"}, "", 70);
  ASSERT_EQ(rows.size(), 70u);
  // The last row on the plain formula: 9914 - 63 * 137 = 1283, still above the floor of 1200.
  EXPECT_EQ(rows[63].HeatScore, 1283);
  // Below the floor the heat becomes 1200 + 63 * (j % 17); 64 % 17 is 13, which gives 1200 + 819 =
  // 2019. Heat may therefore rise again with the rank.
  EXPECT_EQ(rows[64].HeatScore, 2019);  // the formula's 1146 is below 1200
  EXPECT_EQ(rows[69].HeatScore, 1200 + 63 * (69 % 17));

  const auto weibo = simulate({"weibo"}, "", 5);
  for (std::size_t j = 0; j < weibo.size(); ++j) {
    // Weibo has a base of its own, 9895, with the same step of 137 per row.
    EXPECT_EQ(weibo[j].HeatScore, 9895 - 137 * static_cast<int64_t>(j)) << j;
    EXPECT_TRUE(weibo[j].Title.starts_with("Weibo hotspot: ")) << weibo[j].Title;
  }
  // A key without a display name shows as it is.
  const auto odd = simulate({"weibo2"}, "", 1);
  // An unknown platform is accepted rather than refused, and its key stands in for the name in
  // both title and summary.
  EXPECT_TRUE(odd[0].Title.starts_with("weibo2 hotspot: ")) << odd[0].Title;
  EXPECT_NE(odd[0].Summary.find("weibo2 has sustained"), std::string::npos) << odd[0].Summary;
}

TEST(DemoTrendItems, AskedCategoriesResolveAliasesLabelsTopicsAndRisk) {
  // One asked category with what it must resolve to. The label is the wording used in titles and
  // can differ from the stored category.
  struct Case {
    const char* asked;
    const char* category;
    const char* label;
    const char* firstTopic;
    Texts risks;  // j = 0..6
  };
  // News and health are high on every third row and medium otherwise. The others are medium on
  // every fifth row and low otherwise. Categories without topics of their own share one fallback
  // list, and "Technology" stays unresolved because aliases match by exact case.
  const Case cases[] = {
      {"technology", "tech", "tech AI", "AI workflow side projects",
       {"medium", "low", "low", "low", "low", "medium", "low"}},
      {" parenting ", "mother_baby", "family parenting", "kids breakfast templates",
       {"medium", "low", "low", "low", "low", "medium", "low"}},
      {"local", "travel", "travel local", "small-city travel routes",
       {"medium", "low", "low", "low", "low", "medium", "low"}},
      {"news", "news", "news", "hotspot leverage templates",
       {"high", "medium", "medium", "high", "medium", "medium", "high"}},
      {"health", "health", "health", "hotspot leverage templates",
       {"high", "medium", "medium", "high", "medium", "medium", "high"}},
      {"sports", "sports", "sports", "hotspot leverage templates",
       {"medium", "low", "low", "low", "low", "medium", "low"}},
      {"Technology", "Technology", "Technology", "hotspot leverage templates",
       {"medium", "low", "low", "low", "low", "medium", "low"}},
  };
  for (const Case& c : cases) {
    const auto rows = simulate({"douyin"}, c.asked, 11);
    // Eleven rows are needed so that index 10, checked below, exists.
    ASSERT_EQ(rows.size(), 11u) << c.asked;
    // An asked category fills every row; only "all" or an empty one spreads over several.
    for (const auto& r : rows) EXPECT_EQ(r.Category, c.category) << c.asked;
    EXPECT_EQ(rows[0].Keyword, c.firstTopic) << c.asked;
    EXPECT_EQ(rows[0].Title, std::string("Douyin hotspot: ") + c.firstTopic + " is rising in " + c.label) << c.asked;
    for (std::size_t j = 0; j < c.risks.size(); ++j) EXPECT_EQ(rows[j].RiskLevel, c.risks[j]) << c.asked << " " << j;
    EXPECT_EQ(rows[10].RiskLevel, "medium") << c.asked;  // not a multiple of 3, a multiple of 5
  }
}

TEST(DemoTrendTopics, AliasesAndTheTopicTable) {
  EXPECT_EQ(normalizeDemoCategory("technology"), "tech");
  EXPECT_EQ(normalizeDemoCategory("parenting"), "mother_baby");
  EXPECT_EQ(normalizeDemoCategory(" local\t"), "travel");
  // Trimming comes before the alias lookup, but case is not folded, so this comes back unchanged.
  EXPECT_EQ(normalizeDemoCategory("LOCAL"), "LOCAL");
  EXPECT_EQ(normalizeDemoCategory(" food "), "food");
  EXPECT_EQ(cleanDemoTrendTopic("food", 2), "new coffee product reviews");
  // Same topic as index 2: the index wraps around the topic list instead of running past its end.
  EXPECT_EQ(cleanDemoTrendTopic("food", 6), "new coffee product reviews");
  EXPECT_EQ(cleanDemoTrendTopic("fashion", 3), "height-friendly shoe choices");
  // A category without a list takes its topic from the fallback list.
  EXPECT_EQ(cleanDemoTrendTopic("unknown", 1), "frequent comment questions");
}

}  // namespace
}  // namespace orbilune::service::workspace::trends
