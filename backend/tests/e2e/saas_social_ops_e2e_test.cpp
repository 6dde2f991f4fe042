// The platform account routes and the social operations summary, advice
// and data desk through the real binary, over seeded publish jobs, trends
// and comments.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/workspace_server.h"

namespace orbilune::testing {
namespace {

using nlohmann::json;

// A started server with the owner of ws-1 signed in, and ws-2 of another member.
class SocialOpsServer : public SignedInServer {
 public:
  SocialOpsServer() {
    if (!started) return;
    // This member's token is used further down to create an account in ws-2 that the owner of ws-1
    // must not reach.
    seedSignedInMember(seed(), {.userID = "user-2", .workspaceID = "ws-2", .token = std::string(64, 'b')});
  }

  // The defaults describe an approved douyin draft in ws-1, so a test names only what differs.
  // Designated initializers must follow the order of declaration, so moving a field here breaks
  // the calls that name several.
  struct Job {
    std::string id;
    std::string platform = "douyin";
    std::string publishStatus = "draft";
    std::string snapshot;
    std::string reviewStatus = "approved";
    std::string accountID;
    std::string contentType = "post";
    std::string workspace = "ws-1";
  };
  // Writes the row directly, so a test can choose the id, the workspace and any status, and can
  // store a snapshot whose values are not numbers.
  void putJob(const Job& j) {
    const int64_t now = unixNow();
    seed().exec("INSERT INTO publish_jobs (id, workspace_id, brand_id, account_id, platform, content_type, title, "
                "review_status, publish_status, metrics_snapshot, created_at, updated_at) "
                "VALUES (?, ?, '', ?, ?, ?, 't', ?, ?, ?, ?, ?)",
                {j.id, j.workspace, j.accountID, j.platform, j.contentType, j.reviewStatus, j.publishStatus,
                 j.snapshot, now, now});
  }
  // captured_at is the current time, which is why the advice below speaks of 0 hours ago. The
  // title may be empty, to make the keyword stand in for it.
  void putTrend(const std::string& id, const std::string& platform, int64_t heat, const std::string& risk,
                const std::string& title, const std::string& keyword = "kw") {
    const int64_t now = unixNow();
    seed().exec("INSERT INTO trend_items (id, workspace_id, platform, source, keyword, title, url, heat_score, "
                "category, summary, risk_level, status, captured_at, created_at, updated_at) "
                "VALUES (?, 'ws-1', ?, 'manual', ?, ?, '', ?, 'tech', '', ?, 'candidate', ?, ?, ?)",
                {id, platform, keyword, title, heat, risk, now, now, now});
  }
  // Keeps the order of the answer, so comparing the list checks the ranking as well as which
  // advice is present.
  std::vector<std::string> adviceTypes() const {
    const ProbeReply r = get("social-ops/ai-advice");
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::string> out;
    for (const auto& a : data(r)) out.push_back(a["type"].get<std::string>());
    return out;
  }
  // Asks the server anew on each call, so it sees rows added since the last one. If no advice has
  // that type the result is null; indexing that temporary yields null again, and the comparison
  // fails.
  json advice(const std::string& type) const {
    for (const auto& a : data(get("social-ops/ai-advice"))) {
      if (a["type"] == type) return a;
    }
    return json();
  }
};

using Types = std::vector<std::string>;

TEST(PlatformAccountsE2E, CreateFillsDefaultsIgnoresTheCredentialAndAPatchChangesOneField) {
  SocialOpsServer s;
  ASSERT_TRUE(s.started);
  // Sends padded values and two fields a client may not set. The platform and account name come
  // back trimmed, the owner label keeps its spaces, and the credential and sync time are ignored.
  const ProbeReply made = s.post(
      "platform-accounts", R"({"platform":" douyin ","account_name":" shop ","credential_ref":"vault:secret",
                               "last_sync_at":"2026-01-01T00:00:00Z","owner_label":" kept "})");
  ASSERT_EQ(made.status, 201) << made.body;
  const json a = data(made);
  EXPECT_EQ(a["platform"], "douyin");
  EXPECT_EQ(a["account_name"], "shop");
  EXPECT_EQ(a["owner_label"], " kept ");
  EXPECT_EQ(a["account_type"], "self_media");
  EXPECT_EQ(a["auth_type"], "manual");
  EXPECT_EQ(a["auth_status"], "manual");
  EXPECT_EQ(a["publish_mode"], "manual_package");
  EXPECT_EQ(a["health_status"], "pending");
  EXPECT_EQ(a["credential_ref"], "");
  EXPECT_EQ(a["workspace_id"], "ws-1");
  EXPECT_EQ(a["id"].get<std::string>().size(), 36u);
  EXPECT_FALSE(a.contains("last_sync_at"));
  EXPECT_FALSE(a.contains("token_expires_at"));
  // The row must agree with the answer: an empty credential and a real NULL for the sync time, not
  // an empty string or 0.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM platform_accounts WHERE credential_ref = '' AND last_sync_at IS NULL"), 1);

  const std::string id = a["id"];
  const ProbeReply patched =
      s.patch("platform-accounts/" + id, R"({"health_status":"healthy","credential_ref":"vault:other"})");
  ASSERT_EQ(patched.status, 200) << patched.body;
  json after = data(patched);
  EXPECT_EQ(after["health_status"], "healthy");
  json before = a;
  // Takes out the one patched field and the time that moves with it, then compares all the rest.
  // That includes credential_ref, so the ignored value in the patch is covered. The loop goes over
  // pointers because a braced list of json values would hold copies.
  for (json* j : {&before, &after}) {
    j->erase("health_status");
    j->erase("updated_at");
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(data(s.get("platform-accounts"))[0]["health_status"], "healthy");

  struct Case {
    std::string method, path, body;
    int status;
    std::string answer;
  };
  // A name of spaces counts as missing, just like an absent one. The numeric platform comes
  // without a name too, yet the type error is what gets reported. The array is sent to an existing
  // account, so its 400 is about the body and not the id.
  const Case refused[] = {
      {"POST", "platform-accounts", R"({"platform":"douyin","account_name":"   "})", 400,
       errorBody("platform and account_name are required")},
      {"POST", "platform-accounts", R"({"account_name":"x"})", 400,
       errorBody("platform and account_name are required")},
      {"POST", "platform-accounts", R"({"platform":7})", 400, errorBody("invalid request body")},
      {"PATCH", "platform-accounts/" + id, "[1]", 400, errorBody("invalid request body")},
      {"PATCH", "platform-accounts/nothing", R"({"health_status":"x"})", 404, errorBody("platform account not found")},
  };
  for (const Case& c : refused) {
    const ProbeReply r = c.method == "POST" ? s.post(c.path, c.body) : s.patch(c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    // Compares the raw body, so the exact form of the error answer is fixed as well.
    EXPECT_EQ(r.body, c.answer) << c.body;
  }
  // Another workspace's account is not found, and not changed.
  const ProbeReply theirs = s.probe().post(SignedInServer::path("ws-2", "platform-accounts"),
                                           R"({"platform":"weibo","account_name":"t"})", bearer(std::string(64, 'b')));
  ASSERT_EQ(theirs.status, 201) << theirs.body;
  // The account exists, but in ws-2, and the patch goes out as the owner of ws-1. The answer is
  // the same as for an id that does not exist.
  const ProbeReply cross = s.patch("platform-accounts/" + data(theirs)["id"].get<std::string>(), R"({"scopes":"x"})");
  EXPECT_EQ(cross.status, 404);
  EXPECT_EQ(cross.body, errorBody("platform account not found"));
  // Counts over all workspaces, so a write to the other member's row would show.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM platform_accounts WHERE scopes = 'x'"), 0);
  EXPECT_EQ(s.probe().get(SignedInServer::path("ws-1", "platform-accounts")).status, 401);
}

TEST(PlatformAccountsE2E, TheListFiltersExactlyAndShowsNewestFirst) {
  SocialOpsServer s;
  ASSERT_TRUE(s.started);
  // The accounts c and d send no auth_status and take the default manual, while b keeps its
  // capital letter as sent.
  for (const char* body : {R"({"platform":"douyin","account_name":"a","auth_status":"manual"})",
                           R"({"platform":"douyin","account_name":"b","auth_status":"Manual"})",
                           R"({"platform":"weibo","account_name":"c","account_group":"g1"})",
                           R"({"platform":"douyin","account_name":"d"})"}) {
    ASSERT_EQ(s.post("platform-accounts", body).status, 201) << body;
  }
  struct Case {
    std::string query;
    std::vector<std::string> names;
  };
  // Matching is by exact case, so manual leaves out b, and two filters must both hold, which
  // leaves d and a. The value %20douyin decodes to one with a leading space and finds nothing,
  // because a filter is not trimmed. An empty value is no filter at all.
  const Case cases[] = {{"", {"d", "c", "b", "a"}},
                        {"?auth_status=manual", {"d", "c", "a"}},
                        {"?auth_status=manual&platform=douyin", {"d", "a"}},
                        {"?account_group=g1", {"c"}},
                        {"?platform=%20douyin", {}},
                        {"?platform=", {"d", "c", "b", "a"}}};
  for (const Case& c : cases) {
    const ProbeReply r = s.get("platform-accounts" + c.query);
    ASSERT_EQ(r.status, 200) << c.query << " " << r.body;
    std::vector<std::string> names;
    for (const auto& a : data(r)) names.push_back(a["account_name"]);
    EXPECT_EQ(names, c.names) << c.query;
  }
}

TEST(SocialOpsE2E, AnEmptyWorkspaceHasZeroCountsAndSetupAdvice) {
  SocialOpsServer s;
  ASSERT_TRUE(s.started);
  const ProbeReply summary = s.get("social-ops/summary");
  ASSERT_EQ(summary.status, 200) << summary.body;
  // Compares the whole object, so a field added to the summary has to be added here too. Empty
  // groups are {} and [], not null.
  EXPECT_EQ(data(summary), json::parse(R"({"accounts":0,"healthy_accounts":0,"trends":0,"pending_review":0,
      "scheduled_jobs":0,"published_jobs":0,"pending_replies":0,"total_views":0,"total_engagement":0,
      "total_leads":0,"distribution":{"total_heat":0,"by_platform":{},"by_category":{},"by_risk":{},"top":[]},
      "review_required":true})"));

  // With no rows at all, these four still appear, in this order.
  EXPECT_EQ(s.adviceTypes(), (Types{"account_setup", "agent_suite", "video_skills", "compliance"}));
  EXPECT_EQ(s.advice("agent_suite")["evidence"], "Currently configured agent instances: 0.");

  const ProbeReply desk = s.get("social-ops/data-desk");
  ASSERT_EQ(desk.status, 200) << desk.body;
  const json d = data(desk);
  EXPECT_EQ(d["by_platform"], json::array());
  EXPECT_EQ(d["by_account"], json::array());
  json overview = d["overview"];
  EXPECT_EQ(overview["source_status"]["mode"], "central_hotspot_service");
  // Only the mode of source_status is fixed by this test. The rest of it is removed so that the
  // remaining overview can be compared whole.
  overview.erase("source_status");
  EXPECT_EQ(overview, json::parse(R"({"metrics":{"views":0,"likes":0,"comments":0,"saves":0,"shares":0,
      "engagements":0,"leads":0},"engagement_rate":0,"platforms":0,"accounts":0,"jobs":0,"trends":0,
      "total_trend_heat":0})"));

  // Members only.
  for (const char* rest : {"social-ops/summary", "social-ops/ai-advice", "social-ops/data-desk"}) {
    EXPECT_EQ(s.probe().get(SignedInServer::path("ws-1", rest)).status, 401) << rest;
    EXPECT_EQ(s.probe().get(SignedInServer::path("ws-2", rest), bearer(s.owner.token)).status, 403) << rest;
  }
}

TEST(SocialOpsE2E, SeededJobsAddUpAndDriveTheDraftAndGrowthAdvice) {
  SocialOpsServer s;
  ASSERT_TRUE(s.started);
  ASSERT_EQ(s.post("platform-accounts", R"({"platform":"douyin","account_name":"a"})").status, 201);
  // The only job here that still waits for review. Its likes, comments, saves and shares make 1 +
  // 1 + 0 + 1 = 3 engagements; leads are counted apart.
  s.putJob({.id = "p1", .publishStatus = "published",
            .snapshot = R"({"comments":1,"leads":2,"likes":1,"saves":0,"shares":1,"views":60})",
            .reviewStatus = "pending_review"});
  // Has no other counts, and missing ones add 0.
  s.putJob({.id = "p2", .publishStatus = "published", .snapshot = R"({"views":40})"});
  // Views given as text: the job still counts as published but adds nothing to the totals.
  s.putJob({.id = "bad", .publishStatus = "published", .snapshot = R"({"views":"lots"})"});
  // Another workspace's job. If it leaked in, the views would be 1099 and not 100.
  s.putJob({.id = "theirs", .publishStatus = "published", .snapshot = R"({"views":999})", .workspace = "ws-2"});
  for (const char* id : {"d1", "d2", "d3"}) s.putJob({.id = id});

  const json summary = data(s.get("social-ops/summary"));
  EXPECT_EQ(summary["accounts"], 1);
  EXPECT_EQ(summary["healthy_accounts"], 0);
  // These are p1, p2 and bad.
  EXPECT_EQ(summary["published_jobs"], 3);
  EXPECT_EQ(summary["pending_review"], 1);
  EXPECT_EQ(summary["total_views"], 100);
  EXPECT_EQ(summary["total_engagement"], 3);
  EXPECT_EQ(summary["total_leads"], 2);

  // 3 drafts, an engagement rate of exactly 0.03 and a default account.
  Types types = s.adviceTypes();
  // Neither content_pipeline nor growth_review may appear yet: 3 drafts are not enough, and 3
  // engagements over 100 views sit exactly on the limit without falling below it.
  EXPECT_EQ(types, (Types{"account_health", "agent_suite", "video_skills", "review_queue", "compliance"}));
  // The account was created with defaults, so its health is pending and its authorization manual,
  // and it counts in both numbers.
  EXPECT_EQ(s.advice("account_health")["evidence"],
            "1/1 accounts need attention; 1 still use manual or expired authorization.");

  // One more draft makes 4 and brings content_pipeline. The 50 views of p3 carry no engagement, so
  // the rate falls to 3 / 150 = 2.00% and brings growth_review.
  s.putJob({.id = "d4"});
  s.putJob({.id = "p3", .publishStatus = "published", .snapshot = R"({"views":50})"});
  types = s.adviceTypes();
  EXPECT_EQ(types, (Types{"account_health", "agent_suite", "video_skills", "review_queue", "content_pipeline",
                          "growth_review", "compliance"}));
  EXPECT_EQ(s.advice("content_pipeline")["evidence"], "4 publish jobs are still drafts.");
  EXPECT_EQ(s.advice("growth_review")["evidence"], "Views 150, engagements 3, engagement rate 2.00%, leads 2.");
}

TEST(SocialOpsE2E, TheHottestTrendRanksAmongTheHighsAndIsNamedByItsKeyword) {
  SocialOpsServer s;
  ASSERT_TRUE(s.started);
  s.putTrend("cool", "weibo", 5000, "low", "cool topic");
  // The hotter trend has no title, so the summary must name it by its keyword. The quotes inside
  // the keyword test the escaping.
  s.putTrend("top", "douyin", 6000, "medium", "", "门店 \"爆款\"");
  const json t = s.advice("trend_opportunity");
  EXPECT_EQ(t["priority"], "high");
  // The keyword is wrapped in quotes and its own quotes get a backslash, so the answer really
  // contains backslashes; they do not come only from this literal.
  EXPECT_EQ(t["summary"],
            "\"门店 \\\"爆款\\\"\" currently has the highest heat; start with a short-video script, then adapt it "
            "into an image-text note.");
  EXPECT_EQ(t["evidence"], "Platform douyin, heat 6000, risk medium, collected 0 hours ago.");
  EXPECT_EQ(s.adviceTypes(),
            (Types{"account_setup", "agent_suite", "video_skills", "trend_opportunity", "compliance"}));

  const json summary = data(s.get("social-ops/summary"));
  EXPECT_EQ(summary["trends"], 2);
  // 5000 + 6000, and the hottest trend leads the top list.
  EXPECT_EQ(summary["distribution"]["total_heat"], 11000);
  EXPECT_EQ(summary["distribution"]["top"][0]["id"], "top");

  // The hottest trend is still the one chosen when its risk is high, but the advice drops from
  // high to medium priority.
  s.putTrend("risky", "douyin", 9000, "high", "risky");
  const json risky = s.advice("trend_opportunity");
  EXPECT_EQ(risky["priority"], "medium");
  EXPECT_EQ(risky["evidence"], "Platform douyin, heat 9000, risk high, collected 0 hours ago.");
}

TEST(SocialOpsE2E, TheDataDeskKeysPlatformsAsStoredAndCountsJobsOnTheirAccounts) {
  SocialOpsServer s;
  ASSERT_TRUE(s.started);
  // The single space is trimmed to nothing and refused with 400. The other two differ only in case
  // and must stay separate platforms.
  for (const char* platform : {"douyin", "Douyin", " "}) {
    const json body = {{"platform", platform}, {"account_name", "n"}};
    ASSERT_EQ(s.post("platform-accounts", body.dump()).status, *platform == ' ' ? 400 : 201) << platform;
  }
  // The filter is exact, so the first result is the lower-case account. It is read before the
  // padded row goes in.
  const std::string douyinID = data(s.get("platform-accounts?platform=douyin"))[0]["id"];
  // The route stores platforms trimmed; rows stored otherwise are keyed trimmed too.
  const int64_t now = unixNow();
  // Written by SQL because the route would trim the first platform and refuse the second.
  s.seed().exec("INSERT INTO platform_accounts (id, workspace_id, platform, account_name, created_at, updated_at) "
                "VALUES ('padded', 'ws-1', ' douyin', 'n', ?, ?), ('blank', 'ws-1', '', 'n', ?, ?)",
                {now, now, now, now});
  // A job for one platform on an account of another: it must count under xiaohongshu by platform
  // and under the douyin account by account. Its blank content type is counted as post.
  s.putJob({.id = "x", .platform = "xiaohongshu", .publishStatus = "published",
            .snapshot = R"({"views":100,"likes":3})", .accountID = douyinID, .contentType = " "});
  // Has no account, so it may appear in the platform rows only.
  s.putJob({.id = "y", .platform = "douyin", .publishStatus = "published", .snapshot = R"({"views":100})",
            .contentType = "short_video"});
  s.putTrend("t1", "weibo", 700, "low", "w");
  s.putTrend("t2", "douyin", 50, "low", "d");
  s.putTrend("t3", "Douyin", 10, "low", "D");

  const ProbeReply r = s.get("social-ops/data-desk");
  ASSERT_EQ(r.status, 200) << r.body;
  const json d = data(r);
  std::vector<std::string> platforms;
  for (const auto& row : d["by_platform"]) platforms.push_back(row["platform"]);
  // 100 views each: douyin's heat first; then the rows without views by heat.
  EXPECT_EQ(platforms, (Types{"douyin", "xiaohongshu", "weibo", "Douyin", "unknown"}));
  // Its two accounts are the one made by the route and the padded one. Douyin with a capital has
  // its own row, and the blank platform is the one shown as unknown.
  const json& douyin = d["by_platform"][0];
  EXPECT_EQ(douyin["account_count"], 2);
  EXPECT_EQ(douyin["job_count"], 1);
  EXPECT_EQ(douyin["content_mix"], json::parse(R"({"short_video":1})"));
  EXPECT_FALSE(douyin.contains("last_sync_at"));
  const json& xhs = d["by_platform"][1];
  // The job's account belongs to douyin, so this platform has a job but no account.
  EXPECT_EQ(xhs["account_count"], 0);
  EXPECT_EQ(xhs["job_count"], 1);
  EXPECT_EQ(xhs["content_mix"], json::parse(R"({"post":1})"));
  EXPECT_EQ(xhs["metrics"]["engagements"], 3);
  // Known only from a trend; with no jobs the mix is an empty object, not null.
  EXPECT_EQ(d["by_platform"][2]["content_mix"], json::object());

  // Two accounts from the route and two from SQL. The one with the 100 views comes first.
  ASSERT_EQ(d["by_account"].size(), 4u);
  const json& first = d["by_account"][0];
  EXPECT_EQ(first["id"], douyinID);
  EXPECT_EQ(first["platform"], "douyin");
  EXPECT_EQ(first["job_count"], 1);
  EXPECT_EQ(first["published_jobs"], 1);
  EXPECT_EQ(first["metrics"]["views"], 100);
  EXPECT_FALSE(first.contains("last_sync_at"));

  const json& o = d["overview"];
  EXPECT_EQ(o["metrics"]["views"], 200);
  // 3 engagements over 200 views, given as a fraction and not as a percentage.
  EXPECT_EQ(o["engagement_rate"], 0.015);
  // Counts the rows of by_platform, so Douyin and unknown are included.
  EXPECT_EQ(o["platforms"], 5);
  EXPECT_EQ(o["accounts"], 4);
  EXPECT_EQ(o["jobs"], 2);
  EXPECT_EQ(o["trends"], 3);
  // 700 + 50 + 10, over all three trends.
  EXPECT_EQ(o["total_trend_heat"], 760);
}

TEST(SocialOpsE2E, AdviceAndDeskAnswerAStorageFailureWhileTheSummaryStillAnswers) {
  SocialOpsServer s;
  ASSERT_TRUE(s.started);
  ASSERT_EQ(s.post("platform-accounts", R"({"platform":"douyin","account_name":"a"})").status, 201);
  // Drops the table under the running server, so its queries on jobs fail while those on accounts
  // still work.
  ASSERT_TRUE(s.seed().exec("DROP TABLE publish_jobs"));
  for (const char* rest : {"social-ops/ai-advice", "social-ops/data-desk"}) {
    const ProbeReply r = s.get(rest);
    EXPECT_EQ(r.status, 500) << rest;
    // The error must name the missing table, so that a 500 for some other reason does not pass.
    EXPECT_NE(errorOf(r).find("publish_jobs"), std::string::npos) << rest << " " << r.body;
  }
  // The summary does not fail with the jobs: their numbers fall to 0 and the account is still
  // counted.
  const ProbeReply summary = s.get("social-ops/summary");
  ASSERT_EQ(summary.status, 200) << summary.body;
  EXPECT_EQ(data(summary)["accounts"], 1);
  EXPECT_EQ(data(summary)["published_jobs"], 0);
  EXPECT_EQ(data(summary)["total_views"], 0);
}

}  // namespace
}  // namespace orbilune::testing
