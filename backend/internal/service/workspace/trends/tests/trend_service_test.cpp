// The trend storage, the distribution and the console over a migrated
// database with a fake clock.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/config/config.h"
#include "internal/service/workspace/trends/tests/fixed_now.h"
#include "internal/service/workspace/trends/trend_service.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/crud.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/migrated_db.h"

namespace orbilune::service::workspace::trends {
namespace {

using orbilune::model::DateTime;
using orbilune::model::TrendItem;
using Texts = std::vector<std::string>;

// Each test gets its own fixture object, and with it its own clock, store and service, so an
// advanced clock or a stored row does not reach the next test. Rows enter either through put,
// which writes them exactly as given, or through the service, which applies its rules first.
class TrendServiceTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs its queries against a
  // null database.
  void SetUp() override { ASSERT_TRUE(store.db) << "no database"; }

  // A stored row as a refresh or an older client would leave it.
  void put(const std::string& id, const std::string& platform, int64_t heat, int64_t minutesAgo = 0,
           const std::string& category = "tech", const std::string& risk = "low",
           const std::string& workspace = "ws-1") {
    // A negative minutesAgo gives a future time: -60 becomes kNow + 3600 seconds.
    const DateTime at = DateTime::fromUnix(kNow - 60 * minutesAgo, 0, 0);
    // Keyword and title are derived from the id, so tests can expect "k-a" and "t-a" without
    // passing them. All three times share one value, which lets a test see which of them an update
    // moves.
    TrendItem row{.ID = id, .WorkspaceID = workspace, .Platform = platform, .Source = "manual", .Keyword = "k-" + id,
                  .Title = "t-" + id, .HeatScore = heat, .Category = category, .RiskLevel = risk,
                  .Status = "candidate", .CapturedAt = at, .CreatedAt = at, .UpdatedAt = at};
    // The row goes through Crud and not createTrendItem, because the service would trim the
    // platform and fill in defaults, and padded or blank values could not be set up. The ASSERT
    // leaves only put, not the calling test.
    ASSERT_TRUE(platform::orm::Crud<TrendItem>(store.db).create(ctx, row));
  }

  Texts ids(const std::vector<TrendItem>& rows) {
    Texts out;
    for (const auto& r : rows) out.push_back(r.ID);
    return out;
  }
  // Takes the result rows that are not TrendItem, such as the forecasts in the console's Live
  // list; they only need an ID field.
  template <class R>
  Texts ids(const std::vector<R>& rows) {
    Texts out;
    for (const auto& r : rows) out.push_back(r.ID);
    return out;
  }

  // A failed query is recorded by the EXPECT and then yields an empty list, so a test that expects
  // no rows still fails on an error.
  Texts list(const TrendListQuery& q) {
    auto rows = trends.listTrendItems(ctx, "ws-1", q);
    EXPECT_TRUE(rows) << rows.error().message();
    return rows ? ids(*rows) : Texts{};
  }

  // Member order matters from here on: trends is built from clock and store, so both must be
  // declared before it.
  const platform::Context ctx = platform::Context::Background();
  // Shared with the service, so advancing it moves the time the service stamps on rows. It has to
  // start at the same instant as kNow, since the expected times are computed from kNow.
  const std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  orbilune::testing::MigratedDb store;
  // The site address ends in a slash on purpose; the simulated link test expects exactly one slash
  // between site and path.
  TrendService trends{store.repos.trendItems, config::Default().trend_data, clock, "https://site.test/"};
};

TEST_F(TrendServiceTest, CreateTrimsTheThreeRequiredTextsOnlyAndFillsTheDefaults) {
  auto made = trends.createTrendItem(ctx, "ws-1",
                                     {.Platform = " douyin ", .Keyword = "\tk ", .Title = " t", .URL = " u ",
                                      .HeatScore = 0, .Category = " tech ", .Summary = " s "});
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->Platform, "douyin");
  EXPECT_EQ(made->Keyword, "k");
  EXPECT_EQ(made->Title, "t");
  // URL, category and summary keep their spaces, unlike platform, keyword and title above.
  EXPECT_EQ(made->URL, " u ");
  EXPECT_EQ(made->Category, " tech ");
  EXPECT_EQ(made->Summary, " s ");
  EXPECT_EQ(made->Source, "manual");
  EXPECT_EQ(made->RiskLevel, "low");
  EXPECT_EQ(made->Status, "candidate");
  EXPECT_EQ(made->HeatScore, 0);
  EXPECT_TRUE(made->CapturedAt.equal(DateTime::fromUnix(kNow, 0, 0)));
  EXPECT_TRUE(made->CreatedAt.equal(made->CapturedAt) && made->UpdatedAt.equal(made->CapturedAt));
  // Reads the row back from the table, so the kept spaces and the zero heat are proved for the
  // stored row and not just for the returned value.
  EXPECT_EQ(store.count("SELECT count(*) FROM trend_items WHERE id = ? AND url = ' u ' AND heat_score = 0",
                        {made->ID}),
            1);

  // Each entry breaks one required field and leaves the other two valid, so every one of the three
  // checks is exercised by itself. A text that is blank once trimmed counts as missing.
  for (NewTrendItem bad : {NewTrendItem{.Platform = "douyin", .Keyword = "k", .Title = "   "},
                           NewTrendItem{.Platform = "", .Keyword = "k", .Title = "t"},
                           NewTrendItem{.Platform = "douyin", .Keyword = "\xe3\x80\x80", .Title = "t"}}) {
    const auto refused = trends.createTrendItem(ctx, "ws-1", bad);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(platform::is(refused.error(), ErrTrendFieldsRequired()));
  }
  // Still the one row from above: a refused create stores nothing.
  EXPECT_EQ(store.count("SELECT count(*) FROM trend_items"), 1);
}

TEST_F(TrendServiceTest, TheListIsHottestThenNewestAndFiltersExactly) {
  // Rows a and b tie on heat, so only the ten minutes between them decide that b comes first.
  put("a", "douyin", 500, 10);
  put("b", "douyin", 500, 0);
  put("c", "kuaishou", 900, 0, "All");
  put("d", "weibo", 100, 0, " tech", "low");
  // Its heat of 300 would place it between a and d, so a missing workspace filter would show in
  // the very first list.
  put("e", "kuaishou", 300, 0, "tech", "low", "ws-2");
  ASSERT_TRUE(trends.updateTrendItem(ctx, "ws-1", "a", {.Status = "planned"}));

  EXPECT_EQ(list({}), (Texts{"c", "b", "a", "d"}));
  EXPECT_EQ(list({.platforms = {"douyin", "kuaishou"}}), (Texts{"c", "b", "a"}));
  // Lower-case "all" switches the category filter off, while "All" is an ordinary value that
  // matches just row c.
  EXPECT_EQ(list({.category = "all"}), (Texts{"c", "b", "a", "d"}));
  EXPECT_EQ(list({.category = "All"}), (Texts{"c"}));
  EXPECT_EQ(list({.category = " tech"}), (Texts{"d"}));
  EXPECT_EQ(list({.status = "planned"}), (Texts{"a"}));
  // The filter value is not trimmed, so the trailing space matches no status.
  EXPECT_EQ(list({.status = "planned "}), (Texts{}));
  EXPECT_EQ(list({.limit = 2}), (Texts{"c", "b"}));
}

TEST_F(TrendServiceTest, APatchChangesTheTextsItGivesAndAHeatOtherThanZero) {
  put("a", "douyin", 700, 30, "tech", "low");
  clock->advance(std::chrono::minutes(5));
  struct Case {
    const char* name;
    TrendItemChange change;
    int64_t heat;
    std::string title;
  };
  // The cases run in order against the same row, so each expectation includes what earlier cases
  // stored: the last one sends no heat and still expects -5.
  const Case cases[] = {
      {"nothing", {}, 700, "t-a"},
      {"a zero heat keeps the heat", {.HeatScore = 0}, 700, "t-a"},
      {"a negative heat is stored", {.HeatScore = -5}, -5, "t-a"},
      {"texts as sent", {.Title = " spaced "}, -5, " spaced "},
  };
  for (const Case& c : cases) {
    auto saved = trends.updateTrendItem(ctx, "ws-1", "a", c.change);
    ASSERT_TRUE(saved) << c.name << ": " << saved.error().message();
    EXPECT_EQ(saved->HeatScore, c.heat) << c.name;
    EXPECT_EQ(saved->Title, c.title) << c.name;
    EXPECT_EQ(saved->Platform, "douyin") << c.name;
    EXPECT_EQ(saved->Keyword, "k-a") << c.name;
    // UpdatedAt moves to the advanced clock, kNow + 300, even for the empty patch, while the
    // capture and creation times stay 30 minutes before kNow.
    EXPECT_TRUE(saved->UpdatedAt.equal(DateTime::fromUnix(kNow + 300, 0, 0))) << c.name;
    EXPECT_TRUE(saved->CapturedAt.equal(DateTime::fromUnix(kNow - 1800, 0, 0))) << c.name;
    EXPECT_TRUE(saved->CreatedAt.equal(saved->CapturedAt)) << c.name;
  }
  EXPECT_EQ(store.count("SELECT count(*) FROM trend_items WHERE heat_score = -5 AND title = ' spaced '"), 1);

  // A row of another workspace must give the same error as an id that does not exist, and its
  // title must stay as it was.
  put("other", "douyin", 1, 0, "tech", "low", "ws-2");
  for (const char* id : {"other", "missing"}) {
    const auto refused = trends.updateTrendItem(ctx, "ws-1", id, {.Title = "x"});
    ASSERT_FALSE(refused.has_value()) << id;
    EXPECT_TRUE(platform::is(refused.error(), ErrTrendNotFound())) << id;
  }
  EXPECT_EQ(store.count("SELECT count(*) FROM trend_items WHERE id = 'other' AND title = 't-other'"), 1);
}

TEST_F(TrendServiceTest, TheDistributionSumsTheSelectionUnderTrimmedKeys) {
  // The rows mix padded, blank and differently cased values. Blank keys are counted as "unknown"
  // for platform, "general" for category and "low" for risk.
  put("a", "douyin", 900, 0, "", "HIGH ");
  put("b", " douyin", 800, 0, " tech ", "low");
  put("c", "", 700, 0, "tech", "");
  put("d", "kuaishou", 600, 0, "food", "medium");
  put("e", "kuaishou", 600, 1, "food", "medium");
  put("f", "kuaishou", 50, 0, "food", "Low");

  auto all = trends.socialTrendDistributionFiltered(ctx, "ws-1", {}, 0, "");
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_EQ(all->TotalHeat, 3650);
  // Platform and category add up heat: " douyin" joins "douyin" for 900 + 800 = 1700, and the
  // blank platform of c becomes "unknown" with 700.
  EXPECT_EQ(all->ByPlatform, (std::map<std::string, int64_t>{{"douyin", 1700}, {"kuaishou", 1250}, {"unknown", 700}}));
  EXPECT_EQ(all->ByCategory, (std::map<std::string, int64_t>{{"food", 1250}, {"general", 900}, {"tech", 1500}}));
  // Risk counts rows instead of heat. Keys are trimmed but not case-folded, so "Low" and "low"
  // stay apart; the second "low" is c's blank risk.
  EXPECT_EQ(all->ByRisk, (std::map<std::string, int64_t>{{"HIGH", 1}, {"Low", 1}, {"low", 2}, {"medium", 2}}));
  // Top stops at five, which drops f; d precedes e at equal heat because it is a minute newer.
  EXPECT_EQ(ids(all->Top), (Texts{"a", "b", "c", "d", "e"}));

  // The category is trimmed here, unlike the list's; the limit takes the hottest.
  auto tech = trends.socialTrendDistributionFiltered(ctx, "ws-1", {}, 0, " tech ");
  ASSERT_TRUE(tech);
  // Only the asked category is trimmed, not the stored one, so b with its stored " tech " does not
  // match.
  EXPECT_EQ(ids(tech->Top), (Texts{"c"}));
  auto two = trends.socialTrendDistributionFiltered(ctx, "ws-1", {" kuaishou", "kuaishou"}, 2, "all");
  ASSERT_TRUE(two);
  // The limit applies before the sums: 600 + 600 = 1200, without the 50 of f. Naming the platform
  // twice does not count a row twice.
  EXPECT_EQ(two->TotalHeat, 1200);
  EXPECT_EQ(ids(two->Top), (Texts{"d", "e"}));

  auto empty = trends.socialTrendDistributionFiltered(ctx, "ws-none", {}, 30, "");
  ASSERT_TRUE(empty);
  // Empty groups must be written as {} and an empty top as [], not as null.
  EXPECT_EQ(platform::json::writeRecord(*empty).value(),
            R"({"total_heat":0,"by_platform":{},"by_category":{},"by_risk":{},"top":[]})");
}

TEST_F(TrendServiceTest, TheConsoleForecastsEveryRowAndRanksTheGroups) {
  // Low risk, captured now: forecast = int(heat * (1 + 100/165)).
  put("a", "douyin", 1100, 0, "tech");
  // The blank category here and the single space of h both end up in "uncategorized".
  put("b", "douyin", 2000, 0, "");
  put("c", "kuaishou", 3000, 0, "food");
  put("d", "weibo", 4000, 0, "food");
  put("e", "zhihu", 500, 0, "travel");
  put("f", "bilibili", 600, 0, "news");
  put("g", "baidu", 700, 0, "fashion");
  put("h", "", 100, -60, " ");  // captured an hour from now

  auto console = trends.trendConsole(ctx, "ws-1");
  ASSERT_TRUE(console) << console.error().message();
  EXPECT_EQ(ids(console->Live), (Texts{"d", "c", "b", "a", "g", "f", "e", "h"}));
  // Predictions keep the six hottest rows, while Live above holds all eight.
  EXPECT_EQ(ids(console->Predictions), (Texts{"d", "c", "b", "a", "g", "f"}));
  const TrendForecast& future = console->Live.back();
  EXPECT_EQ(future.ForecastWindow, "6-12h");
  // 100 * (1 + 100/165) is 160.6, cut to 160: a capture time in the future is forecast like one
  // taken now.
  EXPECT_EQ(future.ForecastHeat, 160);

  std::vector<std::pair<std::string, int64_t>> categories;
  for (const auto& g : console->ByCategory) categories.emplace_back(g.Category, g.Momentum);
  // Momentum is forecast minus current heat, summed over the rows. For food, c gives 4818 - 3000 =
  // 1818 and d gives 6424 - 4000 = 2424, together 4242.
  EXPECT_EQ(categories, (std::vector<std::pair<std::string, int64_t>>{{"food", 4242},
                                                                      {"uncategorized", 1272},
                                                                      {"tech", 666},
                                                                      {"fashion", 424},
                                                                      {"news", 363},
                                                                      {"travel", 303}}));
  const TrendCategoryGroup& food = console->ByCategory.front();
  EXPECT_EQ(food.CurrentHeat, 7000);
  EXPECT_EQ(food.ForecastHeat, 11242);
  EXPECT_EQ(food.TrendCount, 2);

  Texts platforms;
  for (const auto& g : console->ByPlatform) platforms.push_back(g.Platform);
  // Cut to five by momentum: douyin's 1212 + 666 = 1878 beats kuaishou's 1818, while zhihu with
  // 303 and the blank platform with 60 drop out.
  EXPECT_EQ(platforms, (Texts{"weibo", "douyin", "kuaishou", "baidu", "bilibili"}));
  EXPECT_EQ(console->SourceStatus.MissingFields.size(), 4u);

  auto empty = trends.trendConsole(ctx, "ws-none");
  ASSERT_TRUE(empty);
  const std::string json = platform::json::writeRecord(*empty).value();
  EXPECT_TRUE(json.starts_with(R"({"live":[],"predictions":[],"by_category":[],"by_platform":[],"source_status":{)"))
      << json;
}

TEST_F(TrendServiceTest, SimulatedTrendsLinkToTheHotspotSite) {
  const auto rows = trends.simulatedTrends("ws-1", {"weibo"}, "food", 2, DateTime::fromUnix(kNow, 0, 0));
  ASSERT_EQ(rows.size(), 2u);
  // The last path part counts from 1, so index 1 ends in 2.
  EXPECT_EQ(rows[1].URL, "https://site.test/simulated-hotspots/weibo/food/2");
  // Simulated rows are only returned; none is written to the table.
  EXPECT_EQ(store.count("SELECT count(*) FROM trend_items"), 0);
}

}  // namespace
}  // namespace orbilune::service::workspace::trends
