/*
 * Exercises the four market routes from the HTTP request down to the skill table, with a fake HTTP
 * server in place of the remote market. A request made through call() reaches the market service,
 * which asks the real client, which in turn fetches from the fake server, so a test first routes
 * the replies it wants and then checks status and body. Search, detail and status combine the
 * market's data with the stored skills, while install writes a skill that the later answers must
 * reflect. Many bodies are compared as whole strings, so key order and escaping count as part of
 * the contract.
 */
#include "internal/handler/market.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "internal/handler/services.h"
#include "internal/handler/tests/handler_test_db.h"
#include "internal/service/skill/dispatch_table.h"
#include "internal/service/skill/market_installer.h"
#include "internal/service/skill/market_service.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "pkg/market/clawhub_client.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::handler {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::jsonReply;

// Builds one skill in the market's own JSON shape, which differs from the shape the routes answer
// with. The comma-joined Keywords come back as an array, "pdf,text" as ["pdf","text"], and Id
// comes back as market_id.
json listing(const std::string& id, const std::string& name) {
  return {{"Id", id},
          {"Name", name},
          {"Description", "把文档转换为文本"},
          {"Keywords", "pdf,text"},
          {"EvaluationScore", 4.5},
          {"DownloadCount", 12},
          {"Slug", "clawhub/" + id},
          {"CreatedAt", "2024-01-02"},
          {"SkillMarkdown", "---\nName: " + name + "\nDescription: d\n---\n# " + name +
                                "\n\n## Actions\n\n- convert(path): turn it\n"}};
}

// The market on a fake server, its client and installer over a real skill
// table, and the four routes.
class MarketRoutesTest : public testing::HandlerDbTest {
 protected:
  // The base set-up has to come first, since the repositories, router and configuration used below
  // belong to the base fixture.
  void SetUp() override {
    HandlerDbTest::SetUp();
    market::ClawHubRuntime quiet;
    // An empty print callback swallows whatever the client would print during the tests.
    quiet.print = [](std::string_view) {};
    client = std::make_shared<market::ClawHubClient>(fakeMarket.baseUrl(), quiet);
    auto skills = std::make_shared<service::skill::SkillSystem>(service::skill::DispatchTable{},
                                                                service::skill::onThisProcess());
    installer = service::skill::NewMarketInstaller(client, repos.skills, std::move(skills));
    Services services(cfg);
    // The service and the installer share one client and one skill repository, so a skill the
    // installer stores is visible to the next search, detail or status request.
    services.market = std::make_shared<service::skill::MarketService>(client, installer, repos.skills);
    registerMarketRoutes(router, services);
  }

  // The reply is fixed and ignores the query string, so the fake market neither filters nor pages.
  // Tests that care about the query must read it from the recorded requests.
  void serveSearch(const std::vector<json>& listings) {
    fakeMarket.route("GET", "/v1/skills",
                     jsonReply(200, json{{"Skills", listings}, {"Total", listings.size()}}.dump()));
  }
  // Writes the row straight to the table, without the installer. A failed ASSERT here leaves only
  // this helper, not the calling test.
  void storeSkill(const std::string& id, const std::string& name) {
    model::Skill s;
    s.ID = id;
    s.Name = name;
    s.Enabled = true;
    ASSERT_TRUE(repos.skills->Create(ctx, s));
  }

  // Constructed with the fixture and therefore ready before SetUp, which needs its base URL to
  // build the client.
  FakeHttpServer fakeMarket;
  std::shared_ptr<market::ClawHubClient> client;
  std::shared_ptr<service::skill::MarketInstaller> installer;
};

TEST_F(MarketRoutesTest, SearchAsksTheMarketWithDefaultedPagingAndEchoesTheQuery) {
  serveSearch({listing("m1", "pdf-tool")});
  struct Case {
    std::string query;
    std::string marketQuery;
  };
  // An absent, zero or unparsable limit becomes 20 and 500 is capped at 100, while an offset of -3
  // or "x" becomes 0. The encoded space arrives as %20 and leaves as a plus sign, because the
  // query is decoded and encoded again.
  const Case cases[] = {
      {"?limit=0&offset=-3", "q=&limit=20&offset=0"},
      {"", "q=&limit=20&offset=0"},
      {"?limit=abc&offset=x", "q=&limit=20&offset=0"},
      {"?limit=500&offset=7", "q=&limit=100&offset=7"},
      {"?q=pdf%20tool&limit=5&offset=2", "q=pdf+tool&limit=5&offset=2"},
  };
  for (const auto& c : cases) {
    const auto reply = call("GET", "/market/skills" + c.query);
    ASSERT_EQ(reply.status, 200) << c.query << " " << reply.body;
    // Guards back() below, which is undefined on an empty list. The last recorded request belongs
    // to the call just made.
    ASSERT_FALSE(fakeMarket.requests().empty());
    EXPECT_EQ(fakeMarket.requests().back().query, c.marketQuery) << c.query;
  }
  const auto body = json::parse(call("GET", "/market/skills?q=pdf%20tool").body);
  EXPECT_EQ(body["query"], "pdf tool");
  EXPECT_EQ(body["total"], 1);
}

// The match is by name alone: the stored row has the id "stored-1" and nothing that ties it to
// "m1", yet it marks that listing as installed.
TEST_F(MarketRoutesTest, SearchMarksAListingNamedLikeAStoredSkillAsInstalled) {
  storeSkill("stored-1", "pdf-tool");
  serveSearch({listing("m1", "pdf-tool"), listing("m2", "other")});
  const auto reply = call("GET", "/market/skills");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body,
            R"({"data":[)"
            R"({"market_id":"m1","name":"pdf-tool","description":"把文档转换为文本","author":"ClawHub","tags":["pdf","text"],)"
            R"("rating":4.5,"install_count":12,"icon_url":"","version":"","is_installed":true,"installed_id":"stored-1","created_at":"2024-01-02"},)"
            R"({"market_id":"m2","name":"other","description":"把文档转换为文本","author":"ClawHub","tags":["pdf","text"],)"
            R"("rating":4.5,"install_count":12,"icon_url":"","version":"","is_installed":false,"created_at":"2024-01-02"}],)"
            R"("query":"","total":2})");
}

// The answers' bytes: strings HTML-escaped, tags null when there are none,
// installed_id only for an installed skill, the status keys sorted.
TEST_F(MarketRoutesTest, AnswersKeepTheirKeyOrderAndEscaping) {
  json odd = listing("m3", "<odd>&");
  odd["Keywords"] = "";
  odd["Description"] = "a\u2028b";
  odd["EvaluationScore"] = 3;
  serveSearch({odd});
  fakeMarket.route("GET", "/v1/skills/m3", jsonReply(200, odd.dump()));
  struct Case {
    std::string path;
    long status;
    std::string answer;
  };
  // The same listing has the author "ClawHub" in a search answer but an empty author in the detail
  // answer.
  const Case cases[] = {
      {"/market/skills?q=%3Codd%3E", 200,
       R"({"data":[{"market_id":"m3","name":"\u003codd\u003e\u0026","description":"a\u2028b","author":"ClawHub",)"
       R"("tags":null,"rating":3,"install_count":12,"icon_url":"","version":"","is_installed":false,)"
       R"("created_at":"2024-01-02"}],"query":"\u003codd\u003e","total":1})"},
      {"/market/skills/m3", 200,
       R"({"data":{"market_id":"m3","name":"\u003codd\u003e\u0026","description":"a\u2028b","author":"","tags":null,)"
       R"("rating":3,"install_count":12,"icon_url":"","version":"","is_installed":false,"created_at":"2024-01-02"}})"},
      {"/market/skills/m3/status", 200,
       R"({"installed_id":"","is_installed":false,"market_id":"m3","name":"\u003codd\u003e\u0026"})"},
  };
  for (const auto& c : cases) {
    const auto reply = call("GET", c.path);
    EXPECT_EQ(reply.status, c.status) << c.path;
    EXPECT_EQ(reply.body, c.answer) << c.path;
  }
}

// The client treats an empty result as an error, so the caller gets a 500 instead of an empty
// list. Both paths must be routed as empty, because the client tries the second when the first
// yields nothing.
TEST_F(MarketRoutesTest, SearchThatFindsNothingOnEitherPathIs500WithTheClientsText) {
  const auto empty = jsonReply(200, R"({"Skills":[],"Total":0})");
  fakeMarket.route("GET", "/v1/skills", empty);
  fakeMarket.route("GET", "/skills", empty);
  const auto reply = call("GET", "/market/skills?q=none");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"failed to search market: clawhub: no skills found"})");
}

TEST_F(MarketRoutesTest, AnUnknownMarketIdIsNotFoundForDetailAndAFetchFailureForStatus) {
  // Unrouted paths answer 404 on both of the client's paths.
  const auto detail = call("GET", "/market/skills/nope");
  EXPECT_EQ(detail.status, 404);
  EXPECT_EQ(detail.body, R"({"error":"skill not found"})");

  // The same unknown id that gives 404 on the detail route gives 500 here, with the client's error
  // text passed on.
  const auto status = call("GET", "/market/skills/nope/status");
  EXPECT_EQ(status.status, 500);
  const auto text = json::parse(status.body)["error"].get<std::string>();
  EXPECT_TRUE(text.starts_with("failed to fetch skill: clawhub: skill ")) << text;
  EXPECT_NE(text.find("not found"), std::string::npos) << text;

  // A 503 on both paths must stay distinct from a missing skill: detail answers 500 and carries
  // the upstream status and body.
  fakeMarket.route("GET", "/v1/skills/broken", jsonReply(503, "down"));
  fakeMarket.route("GET", "/skills/broken", jsonReply(503, "down"));
  const auto broken = call("GET", "/market/skills/broken");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.body, R"({"error":"failed to fetch skill: clawhub: unexpected status 503: down"})");
}

TEST_F(MarketRoutesTest, InstallIs201ThenASecondInstallIs409WithTheInstallersText) {
  serveSearch({listing("m1", "pdf-tool")});
  fakeMarket.route("GET", "/v1/skills/m1", jsonReply(200, listing("m1", "pdf-tool").dump()));

  const auto first = call("POST", "/market/skills/m1/install", "{}");
  ASSERT_EQ(first.status, 201) << first.body;
  const auto data = json::parse(first.body)["data"];
  // The id is created during the install, so the expected texts below are built from it.
  const std::string skillID = data["skill_id"];
  EXPECT_FALSE(skillID.empty());
  EXPECT_EQ(data["market_id"], "m1");
  EXPECT_EQ(data["name"], "pdf-tool");
  EXPECT_EQ(data["message"], "Successfully installed \"pdf-tool\"");

  const auto second = call("POST", "/market/skills/m1/install", "{}");
  EXPECT_EQ(second.status, 409);
  // The raw string needs the x delimiter because the expected text itself contains a closing
  // parenthesis followed by a quote, which would end a plain raw literal.
  EXPECT_EQ(second.body, R"x({"error":"skill \"pdf-tool\" is already installed (id=)x" + skillID + R"x()"})x");

  const auto detail = json::parse(call("GET", "/market/skills/m1").body)["data"];
  EXPECT_EQ(detail["is_installed"], true);
  EXPECT_EQ(detail["installed_id"], skillID);
  EXPECT_EQ(call("GET", "/market/skills/m1/status").body,
            R"({"installed_id":")" + skillID + R"(","is_installed":true,"market_id":"m1","name":"pdf-tool"})");
}

// The search lists only m1, so installing m9 fails at the lookup in the search results. That
// failure answers 500, unlike the 409 for a skill that is already installed.
TEST_F(MarketRoutesTest, InstallOtherwiseFailingIs500WithItsCause) {
  serveSearch({listing("m1", "pdf-tool")});
  const auto reply = call("POST", "/market/skills/m9/install", "{}");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"install failed: market install: skill \"m9\" not found in search results"})");
}

}  // namespace
}  // namespace orbilune::handler
