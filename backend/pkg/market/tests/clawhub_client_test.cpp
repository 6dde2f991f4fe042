/*
 * Runs ClawHubClient against a fake HTTP server and checks the requests it sends, the values it
 * returns and the lines it prints. Tests set replies on the server, call the client and read back
 * the recorded requests. A path with no reply set answers 404, which is how several tests push the
 * client from the /v1 path to the bare one. Requests pile up within a test, so loops look at the
 * newest one or start from an index taken before the call.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "pkg/market/clawhub_client.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::market {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;
using orbilune::testing::jsonReply;

// A listing in the market's own JSON.
json marketListing(std::string id, std::string name) {
  // Tags and Keywords hold different words, so a test can tell which of them reached a result.
  // SourceType is empty, which leaves the author to be worked out from the slug.
  return {{"Id", id},           {"Name", name},         {"Description", "does " + name},
          {"SourceType", ""},   {"Tags", {"market-tag"}}, {"Keywords", "a, b"},
          {"EvaluationScore", 4.5}, {"DownloadCount", 12}, {"IconUrl", "http://i/x.png"},
          {"Version", "1.2.0"}, {"SkillMarkdown", ""},    {"CreatedAt", "2026-01-02"},
          {"UpdatedAt", "2026-02-03"}, {"Slug", "volcengine/" + id}};
}
std::string searchBody(const std::vector<json>& skills) {
  return json{{"Skills", skills}, {"Total", skills.size()}}.dump();
}

struct Console {
  std::vector<std::string> lines;
  ClawHubRuntime runtime() {
    ClawHubRuntime r;
    // The callback keeps a pointer to this Console, so the Console must stay where it is and
    // outlive any client that prints through it.
    r.print = [this](std::string_view line) { lines.emplace_back(line); };
    return r;
  }
};

class ClawHubClientTest : public ::testing::Test {
 protected:
  ClawHubClient client(const std::string& suffix = "") { return ClawHubClient(market.baseUrl() + suffix, console.runtime()); }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : market.requests()) out.push_back(r.target);
    return out;
  }

  FakeHttpServer market;
  Console console;
};

TEST_F(ClawHubClientTest, BaseAddressWithOrWithoutV1GivesTheSameRequests) {
  market.route("GET", "/v1/skills", jsonReply(200, searchBody({marketListing("x", "X")})));
  struct Case {
    std::string suffix;
    std::string target;
  };
  for (const Case& c : std::vector<Case>{{"", "/v1/skills?q=x&limit=20&offset=0"},
                                         {"/v1", "/v1/skills?q=x&limit=20&offset=0"},
                                         {"/", "/v1/skills?q=x&limit=20&offset=0"},
                                         // Only one "/v1" is cut, after the slash.
                                         {"/v1/", "/v1/v1/skills?q=x&limit=20&offset=0"}}) {
    // Earlier cases have left requests behind, so the index of this call's first request is taken
    // beforehand. The "/v1/" case loses just its slash, so /v1 stays in the base and appears twice
    // in the path.
    const auto before = market.requests().size();
    (void)client(c.suffix).SearchSkills("x", 0);
    ASSERT_GT(market.requests().size(), before) << c.suffix;
    EXPECT_EQ(market.requests()[before].target, c.target) << c.suffix;
  }
  EXPECT_EQ(ClawHubClient(market.baseUrl() + "/v1/").baseURL(), market.baseUrl() + "/v1");
}

TEST_F(ClawHubClientTest, SearchClampsLimitAndOffsetAndEncodesTheQuery) {
  market.route("GET", "/v1/skills", jsonReply(200, searchBody({marketListing("x", "X")})));
  struct Case {
    std::string query;
    int limit;
    std::optional<int> offset;
    std::string target;
  };
  // Limits of zero or below become 20 and those above 100 become 100. A missing or negative offset
  // becomes 0. In the query a space turns into a plus sign, and non-ASCII text is sent as
  // percent-encoded UTF-8.
  const std::vector<Case> cases{
      {"x", 0, std::nullopt, "/v1/skills?q=x&limit=20&offset=0"},
      {"x", -4, 7, "/v1/skills?q=x&limit=20&offset=7"},
      {"x", 500, -3, "/v1/skills?q=x&limit=100&offset=0"},
      {"x", 100, 0, "/v1/skills?q=x&limit=100&offset=0"},
      {"x", 10, 1, "/v1/skills?q=x&limit=10&offset=1"},
      {"web search&x=1", 5, std::nullopt, "/v1/skills?q=web+search%26x%3D1&limit=5&offset=0"},
      {"搜索", 5, std::nullopt, "/v1/skills?q=%E6%90%9C%E7%B4%A2&limit=5&offset=0"},
  };
  const ClawHubClient c = client();
  for (const Case& k : cases) {
    ASSERT_TRUE(c.SearchSkills(k.query, k.limit, k.offset)) << k.target;
    EXPECT_EQ(market.requests().back().target, k.target);
    EXPECT_EQ(market.requests().back().header("Accept"), "application/json");
  }
}

TEST_F(ClawHubClientTest, SearchFallsBackToTheBarePathAfterAVersionedFailure) {
  market.route("GET", "/v1/skills", jsonReply(404, R"({"error":"gone"})"));
  market.route("GET", "/skills", jsonReply(200, searchBody({marketListing("x", "X")})));
  auto found = client().SearchSkills("x", 3);
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].ID, "x");
  EXPECT_EQ(targets(), (std::vector<std::string>{"/v1/skills?q=x&limit=3&offset=0", "/skills?q=x&limit=3&offset=0"}));
  // A search that the bare path rescues still succeeds, but the first failure leaves one printed
  // line with its status and body, ending in a newline.
  EXPECT_EQ(console.lines,
            std::vector<std::string>{"[clawhub] /v1/skills failed: clawhub: unexpected status 404: {\"error\":\"gone\"}\n"});
}

TEST_F(ClawHubClientTest, SearchFailuresOnBothPathsReturnTheSecond) {
  struct Case {
    std::string name;
    FakeReply versioned;
    FakeReply bare;
    std::string error;
  };
  // Status 200 isn't enough: an empty or null list, a body that isn't JSON, a wrongly typed field
  // and an object without Skills count as failures too. The bare reply decides the error text.
  const std::vector<Case> cases{
      {"empty list", jsonReply(200, searchBody({})), jsonReply(200, R"({"Skills":null})"), "clawhub: no skills found"},
      {"not JSON", jsonReply(200, "<html>"), jsonReply(200, R"({"Skills":[{"Name":7}]})"), "clawhub: no skills found"},
      {"status", jsonReply(200, "{}"), jsonReply(503, "busy"), "clawhub: unexpected status 503: busy"},
  };
  for (const Case& c : cases) {
    // Setting a route again must replace the reply from the case before, or later cases would see
    // stale answers.
    market.route("GET", "/v1/skills", c.versioned);
    market.route("GET", "/skills", c.bare);
    console.lines.clear();
    auto found = client().SearchSkills("x", 1);
    ASSERT_FALSE(found) << c.name;
    EXPECT_EQ(found.error().message(), c.error) << c.name;
    ASSERT_EQ(console.lines.size(), 2u) << c.name;
    EXPECT_EQ(console.lines[1], "[clawhub] /skills fallback failed: " + c.error + "\n") << c.name;
  }
}

TEST_F(ClawHubClientTest, SearchResultsNameTheirAuthorAndTurnKeywordsIntoTags) {
  struct Case {
    std::string sourceType;
    std::string slug;
    std::string keywords;
    std::string author;
    std::vector<std::string> tags;
  };
  // A non-empty SourceType is the author. Otherwise the slug decides, with clawhub winning over
  // volcengine, so clawhub/volcengine/x yields ClawHub. Keywords are split at commas with nothing
  // trimmed or dropped: "a, b" gives "a" and " b", and ",x," gives an empty tag on both sides of
  // x. Empty keywords give no tags.
  const std::vector<Case> cases{
      {"", "volcengine/pdf", "a, b", "火山引擎", {"a", " b"}},
      {"", "team/clawhub/pdf", "", "ClawHub", {}},
      {"", "clawhub/volcengine/x", "solo", "ClawHub", {"solo"}},
      {"", "someone/pdf", ",x,", "社区", {"", "x", ""}},
      {"官方", "volcengine/pdf", "a", "官方", {"a"}},
  };
  for (const Case& c : cases) {
    json listing = marketListing("x", "X");
    listing["SourceType"] = c.sourceType;
    listing["Slug"] = c.slug;
    listing["Keywords"] = c.keywords;
    market.route("GET", "/v1/skills", jsonReply(200, searchBody({listing})));
    auto found = client().SearchSkills("x", 1);
    ASSERT_TRUE(found) << found.error().message();
    const SkillListing& l = found->at(0);
    EXPECT_EQ(l.Author, c.author) << c.slug;
    EXPECT_EQ(l.Tags, c.tags) << c.keywords;
    EXPECT_EQ(l.Keywords, "");
    EXPECT_EQ(l.Slug, "");
    EXPECT_EQ(l.Rating, 4.5);
    EXPECT_EQ(l.InstallCount, 12);
    EXPECT_EQ(l.IconURL, "http://i/x.png");
    EXPECT_EQ(l.Version, "1.2.0");
    EXPECT_EQ(l.CreatedAt, "2026-01-02");
    EXPECT_EQ(l.UpdatedAt, "2026-02-03");
  }
}

TEST_F(ClawHubClientTest, GetSkillReturnsTheListingAsTheMarketWroteIt) {
  market.route("GET", "/v1/skills/pdf", jsonReply(200, marketListing("pdf", "PDF").dump()));
  auto l = client().GetSkill("pdf");
  ASSERT_TRUE(l) << l.error().message();
  EXPECT_EQ(l->Name, "PDF");
  // A single skill skips the rewriting done for search results: the author stays empty, the
  // market's own tags survive, and keywords and slug are kept.
  EXPECT_EQ(l->Author, "");
  EXPECT_EQ(l->Tags, std::vector<std::string>{"market-tag"});
  EXPECT_EQ(l->Keywords, "a, b");
  EXPECT_EQ(l->Slug, "volcengine/pdf");
  EXPECT_EQ(market.requests().back().header("Accept"), "application/json");
}

TEST_F(ClawHubClientTest, ListingKeysMatchWithoutCaseButTheExactKeyWins) {
  auto l = parseSkillListing(R"({"id":"a","NAME":"upper","Name":"exact","skillmarkdown":"# md","downloadcount":3})");
  ASSERT_TRUE(l) << l.error().message();
  EXPECT_EQ(l->ID, "a");
  EXPECT_EQ(l->Name, "exact");
  EXPECT_EQ(l->SKILLMD, "# md");
  EXPECT_EQ(l->InstallCount, 3);
}

TEST_F(ClawHubClientTest, GetSkillFailures) {
  const ClawHubClient c = client();
  // Unknown everywhere: the bare address's 404 is the one reported.
  auto missing = c.GetSkill("nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "clawhub: skill \"" + market.baseUrl() + "/skills/nope\" not found");
  EXPECT_EQ(targets(), (std::vector<std::string>{"/v1/skills/nope", "/skills/nope"}));

  // For bad and busy the versioned path has no route, so the bare reply decides the outcome. A
  // string where a number belongs is a decode failure.
  market.route("GET", "/skills/bad", jsonReply(200, R"({"EvaluationScore":"high"})"));
  auto bad = c.GetSkill("bad");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("clawhub: decode failed: json: cannot unmarshal string"))
      << bad.error().message();

  market.route("GET", "/skills/busy", jsonReply(500, "down"));
  auto busy = c.GetSkill("busy");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message(), "clawhub: unexpected status 500: down");

  // The listing itself loads from the versioned path, but its SkillMarkdown is empty, which counts
  // as an error and not as empty content.
  market.route("GET", "/v1/skills/plain", jsonReply(200, marketListing("plain", "P").dump()));
  auto md = c.GetSkillSKILLMD("plain");
  ASSERT_FALSE(md);
  EXPECT_EQ(md.error().message(), "clawhub: skill \"plain\" has no SKILL.md content");
}

TEST_F(ClawHubClientTest, MarketIdsTravelAsOnePathSegment) {
  struct Case {
    std::string id;
    std::string segment;
  };
  // A slash becomes %2F, so an id can't add path steps. Dots stay as they are inside a longer id,
  // but an id of just . or .. is encoded, because a URL reads those segments as the current or
  // parent directory. A space is %20 here, not a plus sign.
  const std::vector<Case> cases{
      {"pdf", "pdf"},
      {"x/../admin", "x%2F..%2Fadmin"},
      {"/..", "%2F.."},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"a?b#c", "a%3Fb%23c"},
      {"a b%", "a%20b%25"},
  };
  const ClawHubClient c = client();
  for (const Case& k : cases) {
    EXPECT_EQ(skillIdSegment(k.id), k.segment);
    const auto before = market.requests().size();
    (void)c.GetSkill(k.id);
    (void)c.DownloadSkill(k.id);
    const auto sent = market.requests();
    // Nothing is routed, so both calls try the versioned path and then the bare one: two calls
    // times two paths make 4 requests.
    ASSERT_EQ(sent.size(), before + 4) << k.id;
    EXPECT_EQ(sent[before].target, "/v1/skills/" + k.segment);
    EXPECT_EQ(sent[before + 1].target, "/skills/" + k.segment);
    EXPECT_EQ(sent[before + 2].target, "/v1/skills/" + k.segment + "/download");
    EXPECT_EQ(sent[before + 3].target, "/skills/" + k.segment + "/download");
  }
}

TEST_F(ClawHubClientTest, DownloadFallsBackAndReportsTheBareFailure) {
  // The length is given because the body holds a zero byte, where a string built from the literal
  // alone would end: two bytes, the zero and "raw" make 6.
  market.route("GET", "/skills/pdf/download", FakeReply{.status = 200, .body = std::string("\x1f\x8b\0raw", 6)});
  auto bytes = client().DownloadSkill("pdf");
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ(*bytes, std::string("\x1f\x8b\0raw", 6));
  EXPECT_EQ(market.requests().front().header("Accept"), "application/octet-stream");

  auto missing = client().DownloadSkill("nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), R"(clawhub: download failed status 404: {"message":"no fake route"})");
}

TEST_F(ClawHubClientTest, DownloadPastTheCapFails) {
  // Both paths go one byte over the cap, since a good reply on the bare one would hide the first
  // failure. The result is an error, not a shortened file.
  market.route("GET", "/v1/skills/big/download", FakeReply{.status = 200, .body = std::string(kMaxAnswerBytes + 1, 'x')});
  market.route("GET", "/skills/big/download", FakeReply{.status = 200, .body = std::string(kMaxAnswerBytes + 1, 'x')});
  auto bytes = client().DownloadSkill("big");
  ASSERT_FALSE(bytes);
  EXPECT_TRUE(bytes.error().message().starts_with("clawhub: download request failed: ")) << bytes.error().message();
}

TEST(NewClawHubClient, EmptyAddressIsTheMarketsPublicApi) {
  // The configured address is used when the argument is empty, and a given address wins over it.
  // Both are trimmed: one loses its /v1, the other its trailing slash.
  const auto endpoints = platform::Endpoints::fromLookup([](std::string_view v) -> std::optional<std::string> {
    if (v == "ORBILUNE_ENDPOINT_CLAWHUB") return "http://market.test/v1";
    return std::nullopt;
  });
  EXPECT_EQ(NewClawHubClient("", endpoints)->baseURL(), "http://market.test");
  EXPECT_EQ(NewClawHubClient("http://mine.test/", endpoints)->baseURL(), "http://mine.test");
  EXPECT_TRUE(NewClawHubClient("")->baseURL().starts_with("https://"));
}

}  // namespace
}  // namespace orbilune::market
