// The trend refresh over a migrated database with a fake clock and a
// loopback fake feed: the body's partial decoding, the limit, the upsert
// rules and the rows made from feed items.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "internal/config/config.h"
#include "internal/service/workspace/trends/trend_refresh.h"
#include "internal/service/workspace/trends/trend_service.h"
#include "pkg/platform/clock.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/migrated_db.h"

namespace orbilune::service::workspace::trends {
namespace {

using orbilune::model::TrendItem;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::jsonReply;

// Each test gets its own database, fake feed and clock. The refresher and the service share the
// same rows and clock, so a status set through the service is seen by the next refresh, and
// advancing the clock moves both.
class TrendRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store.db) << "no database"; }

  // A refresher over settings (the defaults, with the feed on the fake when asked).
  std::unique_ptr<TrendRefresher> refresher(config::TrendDataConfig settings) {
    // The service is kept in the fixture so that tests can update rows through it; another call to
    // refresher replaces it.
    service = std::make_shared<TrendService>(store.repos.trendItems, settings, clock, "https://site.test/");
    return std::make_unique<TrendRefresher>(
        TrendRefresher::Options{.rows = store.repos.trendItems, .settings = settings, .clock = clock, .trends = service});
  }
  // Every required setting is filled in, since a feed that is not fully configured would not be
  // asked. The provider has blanks around it to show that rows receive the trimmed name.
  config::TrendDataConfig feedSettings() {
    config::TrendDataConfig s = config::Default().trend_data;
    s.enabled = true;
    s.provider = " central ";
    s.base_url = feed.baseUrl();
    s.hot_endpoint = "/hot";
    s.api_key = "k";
    return s;
  }
  // An error is recorded as a failure and replaced by an empty outcome, so callers that index into
  // Created or Updated must first assert the size.
  TrendRefreshOutcome refresh(const TrendRefresher& r, RefreshTrendsRequest req) {
    auto out = r.refreshTrendItems(ctx, "ws-1", std::move(req));
    EXPECT_TRUE(out) << out.error().message();
    return out ? *out : TrendRefreshOutcome{};
  }

  const platform::Context ctx = platform::Context::Background();
  // Time stands still at this instant until a test advances it, which allows exact comparison of
  // capture and update times.
  const std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  orbilune::testing::MigratedDb store;
  FakeHttpServer feed;
  std::shared_ptr<TrendService> service;
};

// Fields are decoded independently, so one of the wrong kind keeps its zero value without spoiling
// the others: a bad limit still leaves force true. Key names match in any letter case, and a body
// that is not an object gives the plain defaults.
TEST(TrendRefreshBody, KeepsEveryFieldThatDecodes) {
  struct Case {
    std::string body;
    std::vector<std::string> platforms;
    std::string category;
    int64_t limit;
    bool force;
  };
  const Case cases[] = {
      {R"({"limit":"x","force":true})", {}, "", 0, true},
      {R"({"platforms":"douyin","category":"tech","limit":7})", {}, "tech", 7, false},
      {R"({"platforms":["a","b"],"category":5,"limit":1.5,"force":"yes"})", {"a", "b"}, "", 0, false},
      {R"({"LIMIT":3,"Force":true})", {}, "", 3, true},
      {"not json", {}, "", 0, false},
      {"", {}, "", 0, false},
      {"[1,2]", {}, "", 0, false},
  };
  for (const Case& c : cases) {
    const RefreshTrendsRequest r = decodeRefreshTrendsRequest(c.body);
    EXPECT_EQ(r.platforms, c.platforms) << c.body;
    EXPECT_EQ(r.category, c.category) << c.body;
    EXPECT_EQ(r.limit, c.limit) << c.body;
    EXPECT_EQ(r.force, c.force) << c.body;
  }
}

// A limit of 200 comes down to the default max_limit of 50. A limit that failed to decode is 0,
// which the refresh turns into 18.
TEST_F(TrendRefreshTest, TheLimitIsCappedByMaxLimitOnlyAndAFailedDecodeUsesEighteen) {
  const auto r = refresher(config::Default().trend_data);
  TrendRefreshOutcome out = refresh(*r, {.limit = 200, .force = true});
  // The simulator repeats its topics past 24 rows, so later ones update earlier ones.
  EXPECT_EQ(out.Count, 50);
  // Count covers rows written, created or updated, so it can exceed the rows stored; the table
  // holds as many rows as were created.
  EXPECT_EQ(out.Created.size() + out.Updated.size(), 50u);
  EXPECT_EQ(store.count("SELECT count(*) FROM trend_items"), static_cast<int64_t>(out.Created.size()));

  // The first refresh has just stored fresh rows, and the decoded force is what makes this one run
  // again instead of answering from them.
  out = refresh(*r, decodeRefreshTrendsRequest(R"({"limit":"x","force":true})"));
  EXPECT_FALSE(out.CacheHit);
  EXPECT_EQ(out.Count, 18);
  EXPECT_EQ(out.Category, "all");
  ASSERT_TRUE(out.Distribution);
}

// Rows are matched by platform and keyword. The test prepares one planned row and one with a blank
// status and a heat of 1, then refreshes and compares the rows pairwise.
TEST_F(TrendRefreshTest, AnUpdateKeepsIdentityAndPlannedStatusAndTakesTheNewValues) {
  const auto r = refresher(config::Default().trend_data);
  const TrendRefreshOutcome first = refresh(*r, {.limit = 4});
  ASSERT_EQ(first.Created.size(), 4u);
  const TrendItem& planned = first.Created[1];
  ASSERT_TRUE(service->updateTrendItem(ctx, "ws-1", planned.ID, {.Status = "planned"}));
  // Written directly in SQL to plant a blank status, and a heat that the refresh must visibly
  // replace.
  store.exec("UPDATE trend_items SET status = '', heat_score = 1 WHERE id = ?", {first.Created[2].ID});

  // An hour is far beyond the default cache_ttl of 300 seconds, so the second refresh runs without
  // force and has later times to write.
  clock->advance(std::chrono::hours(1));
  const TrendRefreshOutcome second = refresh(*r, {.limit = 4});
  ASSERT_EQ(second.Updated.size(), 4u);
  EXPECT_TRUE(second.Created.empty());
  for (std::size_t i = 0; i < 4; ++i) {
    const TrendItem& was = first.Created[i];
    const TrendItem& now = second.Updated[i];
    EXPECT_EQ(now.ID, was.ID);
    EXPECT_EQ(now.Platform, was.Platform);
    EXPECT_EQ(now.Keyword, was.Keyword);
    EXPECT_TRUE(now.CreatedAt.equal(was.CreatedAt));
    EXPECT_TRUE(now.UpdatedAt.equal(orbilune::model::DateTime::nowUTC(*clock)));
    EXPECT_TRUE(now.CapturedAt.after(was.CapturedAt));
  }
  // A planned status survives the update, while a blank one is filled with candidate.
  EXPECT_EQ(second.Updated[1].Status, "planned");
  EXPECT_EQ(second.Updated[2].Status, "candidate");
  EXPECT_NE(second.Updated[2].HeatScore, 1);
  EXPECT_EQ(store.count("SELECT count(*) FROM trend_items"), 4);
  EXPECT_EQ(store.count("SELECT count(*) FROM trend_items WHERE status = 'planned'"), 1);
}

// Five entries become three writes: the first two create rows, the third repeats the pair douyin
// and k and updates the second, and the last two are dropped, one for having neither keyword nor
// title and one for not being an object.
TEST_F(TrendRefreshTest, FeedItemsBecomeRowsWithTheirDefaultsAndOnePairIsOneRow) {
  feed.route("GET", "/hot", jsonReply(200, R"({"items":[
      {"name":"only name","heat":"12000","timestamp":1704164000},
      {"keyword":"k","platform":"douyin","heat":12000.9,"category":"tech","risk":"low","source":"s",
       "captured_at":"2023-12-31T00:00:00+08:00"},
      {"keyword":"k","platform":"douyin","heat":"1.2w"},
      {"url":"https://only-url.test"},
      "not an object"]})"));
  const auto r = refresher(feedSettings());
  const TrendRefreshOutcome out = refresh(*r, {.limit = 10});
  EXPECT_EQ(out.SourceStatus.Mode, "central_hotspot_service");
  EXPECT_TRUE(out.SourceStatus.FallbackReason.empty());
  ASSERT_EQ(out.Created.size(), 2u);
  ASSERT_EQ(out.Updated.size(), 1u);
  EXPECT_EQ(out.Count, 3);

  // With only a name given, it serves as keyword and title and the rest takes defaults. The
  // numeric timestamp is not read as a time, so the capture time is now.
  const TrendItem& named = out.Created[0];
  EXPECT_EQ(named.Keyword, "only name");
  EXPECT_EQ(named.Title, "only name");
  EXPECT_EQ(named.Platform, "unknown");
  EXPECT_EQ(named.Category, "general");
  EXPECT_EQ(named.RiskLevel, "medium");
  EXPECT_EQ(named.Source, "central");
  EXPECT_EQ(named.Status, "candidate");
  EXPECT_EQ(named.HeatScore, 12000);
  EXPECT_TRUE(named.CapturedAt.equal(orbilune::model::DateTime::nowUTC(*clock)));

  // Created keeps the row as first written, with 12000.9 cut to 12000, although the later
  // duplicate has since overwritten it. Midnight at +08:00 becomes 16:00 UTC of the day before.
  EXPECT_EQ(out.Created[1].HeatScore, 12000);
  EXPECT_EQ(out.Created[1].CapturedAt.rfc3339(), "2023-12-30T16:00:00Z");
  EXPECT_EQ(out.Created[1].Title, "k");
  EXPECT_EQ(out.Updated[0].ID, out.Created[1].ID);
  // The text "1.2w" reads as 0, and an update takes the new heat even when it is lower.
  EXPECT_EQ(out.Updated[0].HeatScore, 0);
  EXPECT_EQ(store.count("SELECT count(*) FROM trend_items"), 2);
  EXPECT_EQ(store.count("SELECT count(*) FROM trend_items WHERE platform = 'douyin' AND heat_score = 0"), 1);

  // Old capture times never count as cached: the next refresh asks again.
  const TrendRefreshOutcome again = refresh(*r, {.limit = 2});
  // Two requests in total mean one per refresh, although the second came without force and the
  // clock had not moved.
  EXPECT_FALSE(again.CacheHit);
  EXPECT_EQ(feed.requests().size(), 2u);
}

// A failing feed does not fail the refresh: simulated rows are written and the status block names
// the reason. Configured stays true, since it describes the settings and not the outcome.
TEST_F(TrendRefreshTest, FeedFailuresFallBackToTheSimulatorWithTheirReason) {
  struct Case {
    testing::FakeReply reply;
    std::string reason;  // how the fallback reason starts
  };
  // Two bytes longer than the body limit, so the closing bracket is cut off and the parser meets
  // the end of its input inside the array.
  const std::string huge = "[" + std::string(kTrendFeedMaxBody, ' ') + "]";
  // The first two reasons differ: "no usable" means no array with items was found, "no valid"
  // means that items were found but none had a keyword or title.
  const Case cases[] = {
      {jsonReply(200, R"({"data":{"total":1}})"), "trend_data returned no usable trend items"},
      {jsonReply(200, R"([{"url":"u"},{"heat":5}])"), "trend_data returned no valid trend items"},
      {jsonReply(200, "{oops"), "trend_data JSON parse failed: invalid character 'o'"},
      {jsonReply(200, huge), "trend_data JSON parse failed: unexpected end of JSON input"},
      {jsonReply(500, "  broken \n"), "trend_data returned status 500: broken"},
  };
  const auto r = refresher(feedSettings());
  for (const Case& c : cases) {
    feed.route("GET", "/hot", c.reply);
    // Force is needed because the previous case has just stored fresh rows. The platforms are
    // trimmed and the blank one dropped, leaving weibo.
    const TrendRefreshOutcome out = refresh(*r, {.platforms = {" weibo ", ""}, .limit = 3, .force = true});
    EXPECT_EQ(out.SourceStatus.Mode, "simulated_hotspot_fallback");
    EXPECT_TRUE(out.SourceStatus.FallbackReason.starts_with(c.reason)) << out.SourceStatus.FallbackReason;
    EXPECT_EQ(out.SourceStatus.Provider, "orbilune-simulator");
    EXPECT_EQ(out.SourceStatus.SourceLabel, "OrbiLune Simulator");
    EXPECT_TRUE(out.SourceStatus.Configured);
    EXPECT_EQ(out.Count, 3);
    // The first case creates rows and later ones may update them, so both lists are checked.
    for (const auto& rows : {out.Created, out.Updated}) {
      for (const TrendItem& row : rows) EXPECT_EQ(row.Platform, "weibo");
    }
  }

  // A port that is not a number is caught while the address is built; an ftp address can be built
  // and fails only when the request is made.
  auto invalid = feedSettings();
  invalid.base_url = "http://feed.test:x";
  const TrendRefreshOutcome out = refresh(*refresher(invalid), {.force = true});
  EXPECT_EQ(out.SourceStatus.FallbackReason.rfind("trend_data endpoint is invalid: ", 0), 0u)
      << out.SourceStatus.FallbackReason;
  invalid.base_url = "ftp://feed.test";
  const TrendRefreshOutcome file = refresh(*refresher(invalid), {.force = true});
  EXPECT_EQ(file.SourceStatus.FallbackReason.rfind("trend_data request failed: ", 0), 0u)
      << file.SourceStatus.FallbackReason;
}

}  // namespace
}  // namespace orbilune::service::workspace::trends
