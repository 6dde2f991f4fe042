// The workspace trend routes through the real binary: hand entry, the
// list's filters and limits, the patch, and the distribution and console
// of an empty and of a seeded workspace.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>

#include "tests/e2e/workspace_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// A started server with the owner of ws-1 signed in, and a second
// workspace ws-2 of another member.
class TrendServer : public SignedInServer {
 public:
  // If the server did not start there is nothing to seed; the constructor returns and the test's
  // own ASSERT on started reports it.
  TrendServer() : SignedInServer("", {}, /*installMigrations=*/false) {
    if (!started) return;
    seedSignedInMember(seed(), {.userID = "user-2", .workspaceID = "ws-2", .token = std::string(64, 'b')});
  }

  // Takes the rest of the path first so that the workspace can default to ws-1; the base class has
  // the two the other way round.
  static std::string path(const std::string& rest, const std::string& workspace = "ws-1") {
    return SignedInServer::path(workspace, rest);
  }

  // A stored trend captured minutesAgo before now.
  void put(const std::string& id, const std::string& platform, int64_t heat, const std::string& category = "tech",
           const std::string& workspace = "ws-1", int64_t minutesAgo = 0, const std::string& risk = "low") {
    // The three time columns share this one value, so a row looks as if it had been captured and
    // created at the same moment and not changed since.
    const int64_t at = unixNow() - 60 * minutesAgo;
    // Writing straight to the table lets a test choose the id, the workspace and the age of a
    // trend. Keyword and title are derived from the id.
    seed().exec("INSERT INTO trend_items (id, workspace_id, platform, source, keyword, title, url, heat_score, "
                "category, summary, risk_level, status, captured_at, created_at, updated_at) "
                "VALUES (?, ?, ?, 'manual', ?, ?, '', ?, ?, '', ?, 'candidate', ?, ?, ?)",
                {id, workspace, platform, "k-" + id, "t-" + id, heat, category, risk, at, at, at});
  }
};

std::set<std::string> platformsOf(const json& rows) {
  std::set<std::string> out;
  for (const auto& r : rows) out.insert(r["platform"].get<std::string>());
  return out;
}

// The refusals follow one accepted trend, so the list at the end, which must hold just that trend,
// also proves that they stored nothing.
TEST(TrendRoutesE2E, CreateTrimsThePlatformFillsTheDefaultsAndRefusesBlankTitles) {
  TrendServer ts;
  ASSERT_TRUE(ts.started);
  const ProbeReply made = ts.post("trends", R"({"platform":" douyin ","keyword":"k","title":"t"})");
  ASSERT_EQ(made.status, 201) << made.body;
  const json d = data(made);
  EXPECT_EQ(d["platform"], "douyin");
  EXPECT_EQ(d["source"], "manual");
  EXPECT_EQ(d["risk_level"], "low");
  EXPECT_EQ(d["status"], "candidate");
  EXPECT_EQ(d["heat_score"], 0);
  EXPECT_EQ(d["workspace_id"], "ws-1");
  // An id has the length of a UUID in text form.
  EXPECT_EQ(d["id"].get<std::string>().size(), 36u);
  for (const char* key : {"url", "category", "summary"}) EXPECT_EQ(d[key], "") << key;
  // Without a capture time in the request, the time of creation is used.
  EXPECT_EQ(d["captured_at"], d["created_at"]);

  struct Case {
    std::string body;
    std::string answer;
  };
  // An empty body counts as an object without fields and gets the message about required ones. A
  // fraction is refused for heat_score although it is a number, and "[1]" is valid JSON but not an
  // object.
  const Case refused[] = {
      {R"({"platform":"douyin","keyword":"k","title":"   "})", R"({"error":"platform, keyword and title are required"})"},
      {"", R"({"error":"platform, keyword and title are required"})"},
      {R"({"platform":"douyin","keyword":"k","title":"t","heat_score":"hot"})", R"({"error":"invalid request body"})"},
      {R"({"platform":"douyin","keyword":"k","title":"t","heat_score":1.5})", R"({"error":"invalid request body"})"},
      {"[1]", R"({"error":"invalid request body"})"},
  };
  for (const Case& c : refused) {
    const ProbeReply r = ts.post("trends", c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(r.body, c.answer) << c.body;
  }
  // Only members get in, and the routes check before reading the body.
  const ProbeReply unsigned_ = ts.probe().post(ts.path("trends"), "not json");
  EXPECT_EQ(unsigned_.status, 401);
  EXPECT_EQ(unsigned_.body, R"({"message":"authentication required"})");
  // The caller is signed in but not a member of ws-2, which gives 403 and not 401.
  const ProbeReply outsider = ts.probe().get(ts.path("trends/console", "ws-2"), bearer(ts.owner.token));
  EXPECT_EQ(outsider.status, 403) << outsider.body;

  const ProbeReply listed = ts.get("trends");
  ASSERT_EQ(listed.status, 200) << listed.body;
  ASSERT_EQ(data(listed).size(), 1u);
  EXPECT_EQ(data(listed)[0], d);
}

TEST(TrendRoutesE2E, TheListFiltersOnPlatformsAndCategoryAndCapsTheLimit) {
  TrendServer ts;
  ASSERT_TRUE(ts.started);
  const char* platforms[] = {"douyin", "kuaishou", "weibo"};
  // The index modulo 3 gives each platform 20 rows. The heats 1000 to 1059 are all different, so
  // the order is fixed with t59 on top, and only t0 has the category "All".
  for (int i = 0; i < 60; ++i) {
    ts.put("t" + std::to_string(i), platforms[i % 3], 1000 + i, i == 0 ? "All" : "tech");
  }
  // Hotter than any row of ws-1, this one would come first in the lists below if the workspace
  // were not part of the query.
  ts.put("foreign", "douyin", 99999, "tech", "ws-2");

  // The empty entry and the repeated douyin have no effect, and the separate platform parameter
  // does not narrow the list. Two platforms of 20 rows give 40, which is below the cap of 50.
  const ProbeReply filtered = ts.get("trends?platforms=douyin,kuaishou,,douyin&platform=douyin&limit=100");
  ASSERT_EQ(filtered.status, 200) << filtered.body;
  EXPECT_EQ(platformsOf(data(filtered)), (std::set<std::string>{"douyin", "kuaishou"}));
  EXPECT_EQ(data(filtered).size(), 40u);

  struct Case {
    std::string query;
    std::size_t rows;
  };
  // A missing or unreadable limit gives 30, zero gives 18, and anything above 50 is cut to 50.
  const Case limits[] = {{"", 30}, {"?limit=abc", 30}, {"?limit=0", 18}, {"?limit=80", 50}, {"?limit=7", 7}};
  for (const Case& c : limits) {
    const ProbeReply r = ts.get("trends" + c.query);
    ASSERT_EQ(r.status, 200) << c.query << " " << r.body;
    EXPECT_EQ(data(r).size(), c.rows) << c.query;
  }
  // Hottest first, and only this workspace's.
  const json first = data(ts.get("trends?limit=2"));
  EXPECT_EQ(first[0]["id"], "t59");
  EXPECT_EQ(first[1]["id"], "t58");

  // The spelling decides: "All" is matched as a category of its own and finds t0, while "all"
  // means no filter and finds the 60 rows, capped at 50.
  const json literal = data(ts.get("trends?category=All"));
  ASSERT_EQ(literal.size(), 1u);
  EXPECT_EQ(literal[0]["id"], "t0");
  EXPECT_EQ(data(ts.get("trends?category=all&limit=80")).size(), 50u);
  // The list does not trim the category, so " tech" matches nothing; the distribution does trim
  // it.
  EXPECT_EQ(data(ts.get("trends?category=%20tech")).size(), 0u);
  EXPECT_EQ(data(ts.get("trends?status=candidate&platform=weibo&limit=100")).size(), 20u);
}

TEST(TrendRoutesE2E, APatchKeepsAZeroHeatStoresANegativeOneAndFindsOnlyItsWorkspacesTrends) {
  TrendServer ts;
  ASSERT_TRUE(ts.started);
  // Captured half an hour ago, so a patch that reset the time to now would be seen in the
  // comparison below.
  ts.put("mine", "douyin", 700, "tech", "ws-1", 30);
  ts.put("theirs", "douyin", 800, "tech", "ws-2");
  const json before = data(ts.get("trends"))[0];

  // A zero heat reads as not given, so the stored 700 stays, while the status from the same body
  // is applied.
  const ProbeReply zero = ts.patch("trends/mine", R"({"heat_score":0,"status":"planned"})");
  ASSERT_EQ(zero.status, 200) << zero.body;
  EXPECT_EQ(data(zero)["heat_score"], 700);
  EXPECT_EQ(data(zero)["status"], "planned");

  const ProbeReply negative = ts.patch("trends/mine", R"({"heat_score":-5})");
  ASSERT_EQ(negative.status, 200) << negative.body;
  const json after = data(negative);
  EXPECT_EQ(after["heat_score"], -5);
  EXPECT_EQ(after["captured_at"], before["captured_at"]);
  EXPECT_EQ(after["created_at"], before["created_at"]);
  EXPECT_EQ(after["platform"], "douyin");
  EXPECT_EQ(data(ts.get("trends"))[0]["heat_score"], -5);

  // An empty body is a valid patch without changes. updated_at is taken out on both sides because
  // it may still move.
  const ProbeReply empty = ts.patch("trends/mine", "");
  ASSERT_EQ(empty.status, 200) << empty.body;
  json unchanged = data(empty);
  unchanged.erase("updated_at");
  json expected = after;
  expected.erase("updated_at");
  EXPECT_EQ(unchanged, expected);

  // A trend of another workspace and one that does not exist get the same answer, so the caller
  // cannot tell them apart.
  for (const char* id : {"theirs", "nothing"}) {
    const ProbeReply r = ts.patch(std::string("trends/") + id, R"({"title":"x"})");
    EXPECT_EQ(r.status, 404) << id;
    EXPECT_EQ(r.body, R"({"error":"trend item not found"})") << id;
  }
  EXPECT_EQ(ts.patch("trends/mine", R"({"heat_score":"x"})").body, R"({"error":"invalid request body"})");
}

TEST(TrendRoutesE2E, AnEmptyWorkspaceGivesEmptyBlocksAndABlankCategoryCountsApartInEachView) {
  TrendServer ts;
  ASSERT_TRUE(ts.started);
  const ProbeReply dist = ts.get("trends/distribution");
  ASSERT_EQ(dist.status, 200) << dist.body;
  // The whole reply is compared: with no rows the groups are empty objects and top is an empty
  // array, not null or absent.
  EXPECT_EQ(data(dist), json::parse(R"({"total_heat":0,"by_platform":{},"by_category":{},"by_risk":{},"top":[],
      "source_status":{"enabled":false,"provider":"","source_label":"","mode":"central_hotspot_service",
      "client_role":"query_and_cache","cache_ttl":300,"max_limit":50,"configured":false,
      "missing_fields":["trend_data.provider","trend_data.base_url","trend_data.hot_endpoint","trend_data.api_key"]}})"));
  const ProbeReply console = ts.get("trends/console");
  ASSERT_EQ(console.status, 200) << console.body;
  for (const char* key : {"live", "predictions", "by_category", "by_platform"}) {
    EXPECT_EQ(data(console)[key], json::array()) << key;
  }
  EXPECT_EQ(data(console)["source_status"], data(dist)["source_status"]);

  // 31 rows: the default limit of 30 leaves the coolest out of the sums.
  ts.put("blank", "douyin", 5000, "");
  // The heats run from 100 to 129 and the row's age in minutes from 0 to 29. The risk has a
  // trailing blank, which the distribution trims while it keeps the capitals.
  for (int i = 0; i < 30; ++i) ts.put("t" + std::to_string(i), "kuaishou", 100 + i, "tech", "ws-1", i, "HIGH ");
  const json d = data(ts.get("trends/distribution"));
  // The 29 heats 101 to 129 add up to 3335, so the total with the blank row is 8335.
  const int64_t kuaishou = (101 + 129) * 29 / 2;  // rows 1..29, row 0 (heat 100) left out
  EXPECT_EQ(d["total_heat"], 5000 + kuaishou);
  // A blank category is counted as "general" here but as "uncategorized" in the console's groups
  // further down.
  EXPECT_EQ(d["by_category"], json::parse(R"({"general":5000,"tech":)" + std::to_string(kuaishou) + "}"));
  EXPECT_EQ(d["by_risk"], json::parse(R"({"HIGH":29,"low":1})"));
  ASSERT_EQ(d["top"].size(), 5u);
  EXPECT_EQ(d["top"][0]["id"], "blank");
  EXPECT_EQ(d["top"][1]["id"], "t29");

  // With this filter just the 30 tech rows are left, so t0 fits in again and the sum is 3335 + 100
  // = 3435.
  const json tech = data(ts.get("trends/distribution?category=%20tech%20&limit=100"));
  EXPECT_EQ(tech["total_heat"], kuaishou + 100);
  EXPECT_EQ(tech["by_platform"], json::parse(R"({"kuaishou":)" + std::to_string(kuaishou + 100) + "}"));
  EXPECT_EQ(data(ts.get("trends/distribution?platforms=douyin&limit=2"))["total_heat"], 5000);

  // The console is not held to the list's default of 30 and shows all 31 rows, with six
  // predictions.
  const json c = data(ts.get("trends/console"));
  EXPECT_EQ(c["live"].size(), 31u);
  EXPECT_EQ(c["predictions"].size(), 6u);
  std::set<std::string> categories;
  for (const auto& g : c["by_category"]) categories.insert(g["category"].get<std::string>());
  EXPECT_EQ(categories, (std::set<std::string>{"uncategorized", "tech"}));
  const json blank = c["live"][0];
  EXPECT_EQ(blank["id"], "blank");
  // The factor is about 1.606, which gives 8030.3 and is stored without the fraction. The age is
  // part of the result, so the row has to be captured just now.
  EXPECT_EQ(blank["forecast_heat"], 8030);  // 5000 * (1 + 100/165), captured now
  EXPECT_EQ(blank["forecast_label"], "high probability rising");
  EXPECT_EQ(blank["reason"], "Heat 5000, collected 0 hours ago, risk low.");
}

}  // namespace
}  // namespace orbilune::testing
