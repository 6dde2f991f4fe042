// The trend refresh through the real binary: the simulator with the default
// settings, the cache, and the hotspot feed on a loopback fake (its query
// and keys, its reply shapes, and every way it can fail into the simulator).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// The same constant goes into the settings, the expected headers and the search through the
// server's output, so it must be a text that would not turn up there by chance.
constexpr const char* kApiKey = "feed-key-4711";

// The trend_data block for a feed at base.
std::string feedYaml(const std::string& base) {
  // The base gets a trailing slash and the endpoint has no leading one; the fake feed is expected
  // to see the joined path /v1/hot. The time-out of one second is what the slow feed below runs
  // into.
  return "trend_data:\n"
         "  enabled: true\n"
         "  provider: central-feed\n"
         "  base_url: " + base + "/\n"
         "  hot_endpoint: v1/hot\n"
         "  api_key: " + std::string(kApiKey) + "\n"
         "  timeout_seconds: 1\n";
}

// A started server whose ws-1 has a signed-in owner.
class RefreshServer : public SignedInServer {
 public:
  // An empty yaml adds no trend_data block, which is the case where the simulator is the regular
  // source and not a fallback.
  explicit RefreshServer(std::string yaml = "") : SignedInServer(std::move(yaml), {}, /*installMigrations=*/false) {}

  // The body is passed as raw text, so a test can also send an empty one.
  ProbeReply refresh(const std::string& body) const { return post("trends/refresh", body); }
};

// Duplicates collapse in the set, so a test compares which values occur, not how often. A value
// that is not a string makes get throw.
std::set<std::string> field(const json& rows, const char* key) {
  std::set<std::string> out;
  for (const auto& r : rows) out.insert(r[key].get<std::string>());
  return out;
}

// The steps build on one another: the first refresh creates the rows, the second reads one of them
// from the cache, and the last one updates them in place.
TEST(TrendRefreshE2E, TheSimulatorFillsAnEmptyWorkspaceThenUpdatesItAndServesTheFreshRow) {
  RefreshServer rs;
  ASSERT_TRUE(rs.started);
  const ProbeReply first = rs.refresh("");
  ASSERT_EQ(first.status, 201) << first.body;
  const json d = data(first);
  EXPECT_EQ(d["created"].size(), 18u);
  EXPECT_EQ(d["updated"], json::array());
  EXPECT_FALSE(d.contains("cached"));
  EXPECT_EQ(d["cache_hit"], false);
  EXPECT_EQ(d["count"], 18);
  EXPECT_EQ(d["category"], "all");
  EXPECT_TRUE(d["distribution"].is_object());
  EXPECT_EQ(field(d["created"], "platform"), (std::set<std::string>{"douyin", "kuaishou", "xiaohongshu"}));
  EXPECT_EQ(field(d["created"], "source"), (std::set<std::string>{"orbilune-simulator"}));
  const json& status = d["source_status"];
  EXPECT_EQ(status["mode"], "simulated_hotspot");
  EXPECT_EQ(status["provider"], "orbilune-simulator");
  EXPECT_EQ(status["source_label"], "OrbiLune Simulator");
  EXPECT_EQ(status["enabled"], true);
  EXPECT_EQ(status["configured"], true);
  EXPECT_EQ(status["missing_fields"], json::array());
  EXPECT_FALSE(status.contains("fallback_reason"));

  // Only the newest simulated row is within the cache time: one row is served from it.
  const ProbeReply cached = rs.refresh(R"({"limit":1})");
  // The status tells the two roads apart: 200 for rows served from the cache, 201 after a refresh.
  ASSERT_EQ(cached.status, 200) << cached.body;
  const json c = data(cached);
  EXPECT_EQ(c["cache_hit"], true);
  EXPECT_EQ(c["count"], 1);
  EXPECT_EQ(c["created"], json::array());
  EXPECT_EQ(c["updated"], json::array());
  ASSERT_EQ(c["cached"].size(), 1u);
  EXPECT_EQ(c["cached"][0]["id"], d["created"][0]["id"]);
  // A cached answer reports on the central feed and not on the simulator, so with the default
  // settings it is unconfigured and names the four settings that are absent.
  EXPECT_EQ(c["source_status"]["configured"], false);
  EXPECT_EQ(c["source_status"]["mode"], "central_hotspot_service");
  EXPECT_EQ(c["source_status"]["missing_fields"],
            json::parse(R"(["trend_data.provider","trend_data.base_url","trend_data.hot_endpoint","trend_data.api_key"])"));
  // The same request with force goes past the cache and is answered as a refresh.
  EXPECT_EQ(rs.refresh(R"({"limit":1,"force":true})").status, 201);

  // A planned trend stays planned; the same pairs are updated, not added again.
  const std::string plannedID = d["created"][3]["id"];
  ASSERT_EQ(rs.patch("trends/" + plannedID, R"({"status":"planned"})").status, 200);
  // A limit that is not a number is not refused; the request still covers 18 rows.
  const ProbeReply second = rs.refresh(R"({"limit":"x"})");
  ASSERT_EQ(second.status, 201) << second.body;
  const json s = data(second);
  EXPECT_EQ(s["created"], json::array());
  EXPECT_EQ(s["updated"].size(), 18u);
  EXPECT_EQ(s["count"], 18);
  bool plannedSeen = false;
  // The row is found by its id, so the order of the updated rows does not matter. The flag keeps
  // the test from passing when the row is not in the list at all.
  for (const auto& row : s["updated"]) {
    if (row["id"] != plannedID) continue;
    plannedSeen = true;
    EXPECT_EQ(row["status"], "planned");
  }
  EXPECT_TRUE(plannedSeen);
  // The limit of 50 lies well above 18, so rows that had been added twice would show in the size.
  const ProbeReply listed = rs.get("trends?limit=50");
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(data(listed).size(), 18u);
}

TEST(TrendRefreshE2E, TheFeedGetsTheSortedQueryAndBothKeysAndItsItemsAreRead) {
  FakeHttpServer feed;
  // The items lie under data.items and differ in their heat: "12000" is read as a number, 12000.9
  // loses its fraction, and "1.2w" becomes 0. The last item has only a name, which serves as both
  // keyword and title.
  feed.route("GET", "/v1/hot", jsonReply(200, R"({"data":{"items":[
      {"keyword":"string heat","platform":"douyin","heat":"12000"},
      {"keyword":"number heat","platform":"douyin","heat":12000.9,"risk_level":"low"},
      {"keyword":"unit heat","platform":"kuaishou","heat":"1.2w"},
      {"name":"only a name","platform":"xiaohongshu"}]}})"));
  RefreshServer rs(feedYaml(feed.baseUrl()));
  ASSERT_TRUE(rs.started);

  const ProbeReply r = rs.refresh("");
  ASSERT_EQ(r.status, 201) << r.body;
  const json d = data(r);
  ASSERT_EQ(d["created"].size(), 4u) << r.body;
  EXPECT_EQ(d["created"][0]["heat_score"], 12000);
  EXPECT_EQ(d["created"][1]["heat_score"], 12000);
  EXPECT_EQ(d["created"][2]["heat_score"], 0);
  EXPECT_EQ(d["created"][3]["keyword"], "only a name");
  EXPECT_EQ(d["created"][3]["title"], "only a name");
  EXPECT_EQ(d["created"][0]["source"], "central-feed");
  // The feed gave this item neither a risk level nor a category, so both come from the defaults.
  EXPECT_EQ(d["created"][0]["risk_level"], "medium");
  EXPECT_EQ(d["created"][0]["category"], "general");
  EXPECT_EQ(d["source_status"]["mode"], "central_hotspot_service");
  EXPECT_EQ(d["source_status"]["provider"], "central-feed");
  EXPECT_EQ(d["source_status"]["configured"], true);

  const auto seen = feed.requests();
  // One refresh asks the feed once for all three platforms, not once per platform.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/v1/hot");
  // The commas between the platforms arrive percent-encoded, and the limit of 18 is the default
  // for a request that names none.
  EXPECT_EQ(seen[0].query, "client=desktop&limit=18&platforms=douyin%2Ckuaishou%2Cxiaohongshu&workspace_id=ws-1");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer " + std::string(kApiKey));
  EXPECT_EQ(seen[0].header("X-API-Key"), kApiKey);
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  EXPECT_EQ(seen[0].header("X-OrbiLune-Client"), "desktop");
  EXPECT_EQ(seen[0].header("X-OrbiLune-Trend-Mode"), "central-query");
  EXPECT_EQ(seen[0].body, "");

  // A category goes into the query in its sorted place.
  ASSERT_EQ(rs.refresh(R"({"category":" tech ","platforms":["weibo"],"limit":3,"force":true})").status, 201);
  ASSERT_EQ(feed.requests().size(), 2u);
  EXPECT_EQ(feed.requests()[1].query, "category=tech&client=desktop&limit=3&platforms=weibo&workspace_id=ws-1");

  // The key must not leak into the server's output, neither on stdout nor on stderr, after two
  // calls that used it.
  for (const auto& line : rs.process().stdoutLines()) EXPECT_EQ(line.find(kApiKey), std::string::npos) << line;
  EXPECT_EQ(rs.process().stderrText().find(kApiKey), std::string::npos);
}

TEST(TrendRefreshE2E, AFeedThatFailsTimesOutOrRedirectsLeadsToTheSimulator) {
  FakeHttpServer feed;
  FakeHttpServer elsewhere;
  RefreshServer rs(feedYaml(feed.baseUrl()));
  ASSERT_TRUE(rs.started);

  // Runs one forced refresh, checks that it succeeded with simulator rows, and returns the reason
  // so that the caller can compare it in full. Both lists are walked because the first call
  // creates the rows and later ones update them.
  const auto fallback = [&](const std::string& reasonStart) {
    const ProbeReply r = rs.refresh(R"({"force":true})");
    EXPECT_EQ(r.status, 201) << r.body;
    const json d = data(r);
    const json& status = d["source_status"];
    EXPECT_EQ(status["mode"], "simulated_hotspot_fallback");
    EXPECT_EQ(status["provider"], "orbilune-simulator");
    EXPECT_EQ(status["source_label"], "OrbiLune Simulator");
    const std::string reason = status.value("fallback_reason", "");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(reason.rfind(reasonStart, 0), 0u) << reason;
    EXPECT_EQ(d["count"], 18);
    for (const char* list : {"created", "updated"}) {
      for (const auto& row : d[list]) EXPECT_EQ(row["source"], "orbilune-simulator");
    }
    return reason;
  };

  FakeReply down{.status = 503, .body = "down"};
  feed.route("GET", "/v1/hot", down);
  EXPECT_EQ(fallback("trend_data returned status 503"), "trend_data returned status 503: down");

  // One second of time-out against a feed that would answer after ten.
  feed.route("GET", "/v1/hot", slowReply(std::chrono::seconds(10), jsonReply(200, R"([{"keyword":"late"}])")));
  const auto began = std::chrono::steady_clock::now();
  // Only the start of the reason is checked, as the rest depends on how the request failed.
  fallback("trend_data request failed:");
  // Eight seconds lie between the time-out of one and the feed's delay of ten, so a slow machine
  // passes but waiting for the reply does not.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8));

  FakeReply moved{.status = 302, .headers = {{"Location", elsewhere.baseUrl() + "/v1/hot"}}, .body = "moved"};
  // The redirect target would answer with a usable item for any method, so following the redirect
  // would show both in the rows and in its recorded requests.
  elsewhere.route("*", "/v1/hot", jsonReply(200, R"([{"keyword":"stolen"}])"));
  feed.route("GET", "/v1/hot", moved);
  EXPECT_EQ(fallback("trend_data returned status 302"), "trend_data returned status 302: moved");
  EXPECT_TRUE(elsewhere.requests().empty());
}

}  // namespace
}  // namespace orbilune::testing
