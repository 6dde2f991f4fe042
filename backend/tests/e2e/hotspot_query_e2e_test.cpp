// The server's own hotspot feed through the real binary: its refusals, the
// generated answer, how it reads the key headers and the limit, and another
// server's trend refresh reading it as its remote feed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "tests/e2e/workspace_server.h"
#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

constexpr const char* kKey = "central-key-0815";
constexpr const char* kSite = "https://hotspots.example";
// Already holds one parameter, so the tests append more with an ampersand.
constexpr const char* kQuery = "/api/hotspots/query?workspace_id=w";

// The quoted blanks around the key are part of the YAML value. Callers send the key without them
// and are admitted, so the server has to trim what it reads.
std::string keyYaml() { return std::string("trend_data:\n  api_key: \" ") + kKey + " \"\n"; }

// A started feed server with the key (or none) and the public site at kSite.
class FeedServer {
 public:
  // A constructor cannot use ASSERT_TRUE, so the outcome of the start is kept in started and each
  // test asserts it before the first request. The process is built in place only once the options
  // hold the site address.
  explicit FeedServer(std::string yaml) : dir_(std::move(yaml)) {
    ServerOptions options;
    useEndpoint(options, platform::Endpoint::HotspotSite, kSite);
    server_.emplace(dir_, std::move(options));
    started = server_->start();
  }
  ProbeReply get(const std::string& path, const HeaderList& headers = {}) const {
    return server_->probe().get(path, headers);
  }
  std::string baseUrl() const { return server_->baseUrl(); }

  ::testing::AssertionResult started = ::testing::AssertionFailure();

 private:
  // Declared before the process, so the directory is made first and removed only after the server
  // object is gone.
  TempServerDir dir_;
  std::optional<ServerProcess> server_;
};

TEST(HotspotQueryE2E, WithoutAConfiguredKeyEveryCallerIsRefusedAndTheWorkspaceIsCheckedFirst) {
  FeedServer feed("");
  ASSERT_TRUE(feed.started);
  // No credential, the key header and the bearer form get the same status and text, so a caller
  // cannot tell that the server has no key set.
  for (const HeaderList& headers : {HeaderList{}, HeaderList{{"X-API-Key", kKey}},
                                    HeaderList{{"Authorization", std::string("Bearer ") + kKey}}}) {
    const ProbeReply r = feed.get(kQuery, headers);
    EXPECT_EQ(r.status, 401) << r.body;
    EXPECT_EQ(r.body, errorBody("invalid hotspot API key"));
  }
  // Neither request carries a key, yet both get 400 instead of the 401 above, which shows the
  // order of the two checks. The second value decodes to a single blank and counts as missing.
  for (const char* path : {"/api/hotspots/query", "/api/hotspots/query?workspace_id=%20"}) {
    const ProbeReply r = feed.get(path);
    EXPECT_EQ(r.status, 400) << path;
    EXPECT_EQ(r.body, errorBody("workspace_id is required"));
  }
}

TEST(HotspotQueryE2E, TheKeyAdmitsTheCallerToEighteenGeneratedItems) {
  FeedServer feed(keyYaml());
  ASSERT_TRUE(feed.started);
  // A valid key does not excuse a missing workspace.
  const ProbeReply missing = feed.get("/api/hotspots/query", {{"X-API-Key", kKey}});
  EXPECT_EQ(missing.status, 400) << missing.body;

  const ProbeReply r = feed.get(kQuery, {{"X-API-Key", kKey}});
  ASSERT_EQ(r.status, 200) << r.body;
  const json b = body(r);
  EXPECT_EQ(b["provider"], "orbilune-demo-central");
  // Compared as parsed JSON, so neither key order nor spacing matters.
  EXPECT_EQ(b["source_status"], json::parse(R"({"configured":true,"mode":"server_generated_demo",
                                                "provider":"orbilune-demo-central"})"));
  const json& items = b["data"];
  ASSERT_EQ(items.size(), 18u);
  // The whole object is compared, so an added, dropped or renamed field fails here. The first
  // item's captured_at is the answer's own generated_at, which differs from run to run and so is
  // taken from the reply.
  EXPECT_EQ(items[0], json({{"platform", "douyin"},
                            {"source", "orbilune-demo-central"},
                            {"keyword", "AI workflow side projects"},
                            {"title", "Douyin: AI workflow side projects is rising in tech AI"},
                            {"url", std::string(kSite) + "/hotspots/douyin/tech/1"},
                            {"heat_score", 9914},
                            {"rank", 1},
                            {"category", "tech"},
                            {"summary",
                             "Server-side simulated central hotspot: Douyin has sustained discussion in tech AI, "
                             "suitable for topics, scripts, and review queues."},
                            {"risk_level", "medium"},
                            {"captured_at", b["generated_at"]}}));
  EXPECT_EQ(items[3]["platform"], "douyin");
  EXPECT_EQ(items[3]["category"], "news");
  EXPECT_EQ(items[3]["keyword"], "public safety explainers");
  EXPECT_EQ(items[3]["heat_score"], 9503);
  EXPECT_EQ(items[3]["risk_level"], "high");
  // Ranks start at one, so index 17 has rank 18.
  EXPECT_EQ(items[17]["rank"], 18);

  // Whole seconds in UTC; rank 2 nine minutes before rank 1.
  const std::string generated = b["generated_at"];
  // YYYY-MM-DDTHH:MM:SSZ is 20 characters long, which leaves no room for fractions or a numeric
  // offset. The fixed offsets used below rely on this.
  ASSERT_EQ(generated.size(), 20u) << generated;
  EXPECT_EQ(generated.back(), 'Z');
  const std::string second = items[1]["captured_at"];
  // Minutes since midnight: the hour is at offset 11 and the minute at 14, so T01:05 gives 65.
  auto minutes = [](const std::string& t) { return std::stoi(t.substr(11, 2)) * 60 + std::stoi(t.substr(14, 2)); };
  // Offset 17 is the seconds with the Z. They must agree, because the two times lie whole minutes
  // apart.
  EXPECT_EQ(second.substr(17), generated.substr(17));
  // Adding a day before the remainder covers a run just after midnight: 00:05 is 5 and 23:56 is
  // 1436, so 5 - 1436 + 1440 gives 9.
  EXPECT_EQ((minutes(generated) - minutes(second) + 24 * 60) % (24 * 60), 9) << generated << " " << second;
}

TEST(HotspotQueryE2E, OnlyAnExactBearerSchemeOrTheXAPIKeyCarriesTheKeyAndTheLimitIsCapped) {
  FeedServer feed(keyYaml());
  ASSERT_TRUE(feed.started);
  const std::string bearer = std::string("Bearer ") + kKey;
  // The third case fixes the precedence: once X-API-Key is present it decides alone, and a right
  // Authorization beside it does not help.
  const struct {
    const char* name;
    HeaderList headers;
    long status;
  } cases[] = {
      {"lower-case scheme", {{"Authorization", std::string("bearer ") + kKey}}, 401},
      {"extra blanks after the scheme", {{"Authorization", std::string("Bearer   ") + kKey}}, 200},
      {"wrong X-API-Key beside a right Authorization", {{"X-API-Key", "wrong"}, {"Authorization", bearer}}, 401},
      {"last byte differs", {{"X-API-Key", "central-key-0816"}}, 401},
      {"no key", {}, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeReply r = feed.get(kQuery, c.headers);
    EXPECT_EQ(r.status, c.status) << r.body;
  }

  // A limit above 50 is cut to 50. Zero and text that is no number are not refused but fall back
  // to the default of 18.
  const struct {
    const char* query;
    std::size_t items;
  } limits[] = {{"&limit=500", 50}, {"&limit=0", 18}, {"&limit=x", 18}, {"&limit=3", 3}};
  for (const auto& l : limits) {
    SCOPED_TRACE(l.query);
    const ProbeReply r = feed.get(std::string(kQuery) + l.query, {{"Authorization", bearer}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(body(r)["data"].size(), l.items);
  }

  // The platform list has a blank after its comma and names weibo again under the singular
  // parameter. Both spellings are read together, the blank is dropped, and the category comes back
  // with its capital letter.
  const ProbeReply picked =
      feed.get(std::string(kQuery) + "&platforms=weibo,%20zhihu&platform=weibo&category=Tech&limit=4",
               {{"X-API-Key", kKey}});
  ASSERT_EQ(picked.status, 200) << picked.body;
  const json pickedItems = body(picked)["data"];
  // A set folds repeats, so equality with the two names proves that both occur and no third one
  // does.
  std::set<std::string> platforms;
  for (const auto& it : pickedItems) {
    platforms.insert(it["platform"].get<std::string>());
    EXPECT_EQ(it["category"], "Tech");
  }
  EXPECT_EQ(platforms, (std::set<std::string>{"weibo", "zhihu"}));
  EXPECT_EQ(pickedItems[1]["keyword"], "Tech topic");
}

TEST(HotspotQueryE2E, AnotherServersTrendRefreshReadsItAsItsRemoteFeed) {
  // Started first because its address goes into the client's settings, and destroyed last, so the
  // feed outlives its reader.
  FeedServer central(keyYaml());
  ASSERT_TRUE(central.started);
  SignedInServer client("trend_data:\n"
                        "  enabled: true\n"
                        "  provider: central\n"
                        "  base_url: " + central.baseUrl() + "\n"
                        "  hot_endpoint: /api/hotspots/query\n"
                        "  api_key: " + std::string(kKey) + "\n"
                        "  timeout_seconds: 5\n",
                        {}, /*installMigrations=*/false);
  ASSERT_TRUE(client.started);
  const ProbeReply r = client.post("trends/refresh", R"({"limit":6,"category":"food"})");
  ASSERT_EQ(r.status, 201) << r.body;
  const json created = data(r)["created"];
  ASSERT_EQ(created.size(), 6u);
  for (const auto& row : created) {
    EXPECT_EQ(row["source"], "orbilune-demo-central");
    EXPECT_EQ(row["category"], "food");
    EXPECT_EQ(row["workspace_id"], "ws-1");
  }
  // Counts the stored rows, since the reply alone would not prove that they reached the database.
  EXPECT_EQ(client.count("SELECT COUNT(*) FROM trend_items WHERE source = 'orbilune-demo-central'"), 6);
}

}  // namespace
}  // namespace orbilune::testing
