// The social operations summary, advice and data desk: the snapshot reader,
// the advice rules, the desk's rows and order, and the failure rules of the
// three reads over a migrated database.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/config/config.h"
#include "internal/service/workspace/social_ops.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/orm/crud.h"
#include "tests/harness/fixed_time.h"
#include "tests/harness/migrated_db.h"

namespace orbilune::service::workspace {
namespace {

using model::AgentRole;
using model::DateTime;
using model::PlatformAccount;
using model::PublishJob;
using model::TrendItem;
using Texts = std::vector<std::string>;

// The one instant the advice and desk tests measure from; ages such as "2 hours ago" are built by
// subtracting seconds from it, so no result depends on the real clock.
constexpr int64_t kNow = orbilune::testing::k20240102;
const DateTime kNowTime = DateTime::fromUnix(kNow, 0, 0);

// Keeps the order of the advice, so comparing the result with a full list checks order, absence
// and duplicates at once.
Texts typesOf(const std::vector<AISuggestion>& advice) {
  Texts out;
  for (const auto& a : advice) out.push_back(a.Type);
  return out;
}

// Returns the first entry of that type, or nullptr when there is none. The pointer leads into the
// given vector, so the vector must be held in a variable for as long as the pointer is read; a
// temporary is good only for a null check within the same expression.
const AISuggestion* find(const std::vector<AISuggestion>& advice, const std::string& type) {
  for (const auto& a : advice) {
    if (a.Type == type) return &a;
  }
  return nullptr;
}

// A workspace whose accounts, roles and skills raise none of the setup advice.
AdviceInputs settled() {
  AdviceInputs in;
  // Both statuses are in the exact lower-case spelling the account rule accepts; see
  // AccountHealthMatchesStatusesExactly.
  in.accounts.push_back({.ID = "a1", .AuthStatus = "oauth", .HealthStatus = "healthy"});
  // Eight instances are just enough to silence agent_suite, since seven still raise it, and the
  // one role holds all three video skills, which silences video_skills.
  in.roles.push_back({.ID = "r1", .Skills = "storyboard subtitle_generate video_compose", .InstanceCount = 8});
  return in;
}

// Jobs are approved unless a test says otherwise, so pending-review counts come only from jobs
// that ask for them. The shared ID does no harm here because the advice tests look at counts and
// sums.
PublishJob job(std::string publishStatus, std::string snapshot = "", std::string review = "approved") {
  return {.ID = "j", .ReviewStatus = std::move(review), .PublishStatus = std::move(publishStatus),
          .MetricsSnapshot = std::move(snapshot)};
}

TEST(MetricsSnapshot, OnlyAnObjectOfWholeNumbersReads) {
  const auto read = parseMetricsSnapshot(R"({"views":120,"likes":8})");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (MetricsSnapshot{{"likes", 8}, {"views", 120}}));
  EXPECT_EQ(parseMetricsSnapshot(" {} "), MetricsSnapshot{});
  // The repeated key is not an error: the later 4 replaces -3.
  EXPECT_EQ(parseMetricsSnapshot(R"({"views":-3,"views":4})"), (MetricsSnapshot{{"views", 4}}));
  EXPECT_EQ(parseMetricsSnapshot(R"({"views":9223372036854775807})"),
            (MetricsSnapshot{{"views", 9223372036854775807}}));
  // Each text must be refused as a whole. A single bad value, an unclosed brace or trailing text
  // after a complete object leaves no partial snapshot behind.
  for (const char* text : {"", "  \n", "null", "[1]", "7", R"({"views":1.5})", R"({"views":1.0})", R"({"views":1e2})",
                           R"({"views":"3"})", R"({"views":{"n":1}})", R"({"views":null})",
                           R"({"views":9223372036854775808})", R"({"views":-9223372036854775809})", R"({"views":1)",
                           R"({"views":1} x)"}) {
    EXPECT_FALSE(parseMetricsSnapshot(text)) << text;
  }
}

// Unlike the account statuses, priority names are matched after trimming and lower-casing. An
// unknown name ranks 0, the same as an empty one, and so falls below "low".
TEST(AdvicePriority, RanksTrimmedLowerCasedNames) {
  struct Case {
    const char* priority;
    int rank;
  };
  for (const Case& c : {Case{"high", 3}, Case{" HIGH\t", 3}, Case{"Medium", 2}, Case{"low", 1}, Case{"", 0},
                        Case{"urgent", 0}}) {
    EXPECT_EQ(advicePriority(c.priority), c.rank) << c.priority;
  }
}

// With no accounts, roles, jobs or trends, the three setup entries appear in a fixed order and the
// compliance entry closes the list. A settled workspace keeps just that last entry, so compliance
// does not depend on any shortage.
TEST(AIAdvice, AnEmptyWorkspaceGetsSetupAdviceAndTheBoundary) {
  const auto advice = aiAdviceOf({}, kNowTime);
  EXPECT_EQ(typesOf(advice), (Texts{"account_setup", "agent_suite", "video_skills", "compliance"}));
  EXPECT_EQ(find(advice, "agent_suite")->Evidence, "Currently configured agent instances: 0.");
  EXPECT_EQ(find(advice, "account_setup")->Evidence, "platform_accounts = 0");
  // The guardrail text is the same on every entry, whatever its type.
  for (const auto& a : advice) {
    EXPECT_EQ(a.Guardrail,
              "Only automate pre-publish preparation; public publishing and comment replies must be reviewed and "
              "confirmed by the user.");
  }
  EXPECT_EQ(typesOf(aiAdviceOf(settled(), kNowTime)), (Texts{"compliance"}));
}

// The evidence holds two separate counts: accounts whose health needs attention, and accounts
// whose authorization is manual, expired or empty. Either count above zero raises the advice. Case
// matters in both: "Healthy" needs attention, while "Manual" and "Expired" go uncounted. An empty
// health status does not need attention, but an empty authorization is counted.
TEST(AIAdvice, AccountHealthMatchesStatusesExactly) {
  struct Case {
    std::string health, auth;
    const char* evidence;  // nullptr: no account_health
  };
  const Case cases[] = {
      {"pending", "manual", "1/1 accounts need attention; 1 still use manual or expired authorization."},
      {"Healthy", "Manual", "1/1 accounts need attention; 0 still use manual or expired authorization."},
      {"healthy", "expired", "0/1 accounts need attention; 1 still use manual or expired authorization."},
      {"healthy", "", "0/1 accounts need attention; 1 still use manual or expired authorization."},
      {"", "oauth", nullptr},
      {"healthy", "Expired", nullptr},
  };
  for (const Case& c : cases) {
    AdviceInputs in = settled();
    // Replaces the settled account, so there is one account in total and each count can be only 0
    // or 1.
    in.accounts = {{.ID = "a1", .AuthStatus = c.auth, .HealthStatus = c.health}};
    const auto advice = aiAdviceOf(in, kNowTime);
    const AISuggestion* health = find(advice, "account_health");
    if (!c.evidence) {
      EXPECT_FALSE(health) << c.health << "/" << c.auth;
      continue;
    }
    ASSERT_TRUE(health) << c.health << "/" << c.auth;
    EXPECT_EQ(health->Evidence, c.evidence);
    // One account, even an unhealthy one, is enough to withdraw the setup advice.
    EXPECT_FALSE(find(advice, "account_setup"));
  }
}

// Instances are summed over the roles, but the three video skills must meet within one role, where
// they may be split among its three skill fields and written in any case.
TEST(AIAdvice, AgentInstancesAndTheVideoChainCountPerRole) {
  // Swaps in the given roles and leaves the rest settled, so a difference in the advice comes from
  // the roles alone.
  auto roles = [](std::vector<AgentRole> rs) {
    AdviceInputs in = settled();
    in.roles = std::move(rs);
    return aiAdviceOf(in, kNowTime);
  };
  // 0 and below count as one instance each: 1 + 1 + 6 = 8.
  const auto eight = roles({{.Skills = "Storyboard", .PublicSkills = "SUBTITLE_generate",
                             .PrivateSkills = "x,Video_Compose", .InstanceCount = 0},
                            {.InstanceCount = -2},
                            {.InstanceCount = 6}});
  EXPECT_EQ(typesOf(eight), (Texts{"compliance"}));

  // One instance short of eight. The full skill chain is present, so agent_suite is raised by the
  // count alone.
  const auto seven = roles({{.Skills = "storyboard subtitle_generate video_compose", .InstanceCount = 7}});
  ASSERT_TRUE(find(seven, "agent_suite"));
  EXPECT_EQ(find(seven, "agent_suite")->Evidence, "Currently configured agent instances: 7.");

  // Each role holds one of the three: no chain.
  const auto spread = roles({{.Skills = "storyboard", .InstanceCount = 3},
                             {.PublicSkills = "subtitle_generate", .InstanceCount = 3},
                             {.PrivateSkills = "video_compose", .InstanceCount = 3}});
  // Nine instances satisfy agent_suite, which leaves the split video chain as the one thing
  // missing.
  EXPECT_EQ(typesOf(spread), (Texts{"video_skills", "compliance"}));
}

// Covers the rules driven by counts: drafts need a fourth job before content_pipeline appears, the
// review queue reports two counts in one entry, and growth advice needs a published job, views and
// a low engagement rate.
TEST(AIAdvice, JobCountsDriveReviewDraftAndGrowthAdvice) {
  AdviceInputs in = settled();
  // Three drafts stay under the threshold; the fourth, added below, crosses it.
  for (int i = 0; i < 3; ++i) in.jobs.push_back(job("draft"));
  EXPECT_FALSE(find(aiAdviceOf(in, kNowTime), "content_pipeline"));
  in.jobs.push_back(job("draft"));
  const auto four = aiAdviceOf(in, kNowTime);
  ASSERT_TRUE(find(four, "content_pipeline"));
  EXPECT_EQ(find(four, "content_pipeline")->Evidence, "4 publish jobs are still drafts.");
  EXPECT_EQ(find(four, "content_pipeline")->Priority, "medium");

  AdviceInputs review = settled();
  // The first job is the one awaiting review, and two of the other three count as awaiting final
  // confirmation. A single draft is too few for content_pipeline, and with no published job there
  // is no growth_review.
  review.jobs = {job("draft", "", "pending_review"), job("ready"), job("needs_manual"), job("submitted")};
  review.pendingReplies = 2;
  const auto queued = aiAdviceOf(review, kNowTime);
  EXPECT_EQ(typesOf(queued), (Texts{"review_queue", "comment_ops", "compliance"}));
  EXPECT_EQ(find(queued, "review_queue")->Evidence, "1 packages await review; 2 await final confirmation.");
  EXPECT_EQ(find(queued, "comment_ops")->Evidence, "2 comment replies are waiting for user review.");

  // 3 engagements on 100 views is exactly 0.03: no growth advice; 2 are below.
  auto growth = [](std::vector<PublishJob> jobs) {
    AdviceInputs g = settled();
    g.jobs = std::move(jobs);
    const auto advice = aiAdviceOf(g, kNowTime);
    const AISuggestion* a = find(advice, "growth_review");
    return a ? std::optional<std::string>(a->Evidence) : std::nullopt;
  };
  // Likes, saves and shares give 3 / 100. The four leads are not engagements, and the limit itself
  // does not count as low.
  EXPECT_FALSE(growth({job("published", R"({"views":100,"likes":1,"saves":1,"shares":1,"leads":4})")}));
  // Views are 60 + 40, engagements one like plus one comment, leads 4 + 1. The draft's metrics
  // join the sums because another job is published.
  EXPECT_EQ(growth({job("published", R"({"views":60,"likes":1,"leads":4})"),
                    job("draft", R"({"views":40,"comments":1,"leads":1})")}),
            "Views 100, engagements 2, engagement rate 2.00%, leads 5.");
  // Metrics without a published job, and published jobs without metrics, add none.
  EXPECT_FALSE(growth({job("draft", R"({"views":100})")}));
  // A missing, empty or unreadable snapshot contributes nothing, so views stay at 0 and there is
  // no rate to judge.
  EXPECT_FALSE(growth({job("published"), job("published", "{}"), job("published", R"({"views":1.5})")}));
}

TEST(AIAdvice, TheHottestTrendIsNamedQuotedAndRankedByHeatAndRisk) {
  // The keyword carries quotes and a backslash to exercise the escaping in the summary. The
  // capture time is given as minutes before kNow.
  auto trend = [](int64_t heat, std::string risk, std::string title, int64_t minutesAgo) {
    return TrendItem{.Platform = "douyin", .Keyword = "kw \"x\"\\", .Title = std::move(title), .HeatScore = heat,
                     .RiskLevel = std::move(risk), .CapturedAt = DateTime::fromUnix(kNow - 60 * minutesAgo, 0, 0)};
  };
  AdviceInputs in;
  // The empty title makes the summary fall back to the keyword. 150 minutes is exactly 2.5 hours,
  // a tie for the rounding.
  in.trends = {trend(6000, "medium", "", 150)};
  const auto hot = aiAdviceOf(in, kNowTime);
  EXPECT_EQ(typesOf(hot),
            (Texts{"account_setup", "agent_suite", "video_skills", "trend_opportunity", "compliance"}));
  const AISuggestion* t = find(hot, "trend_opportunity");
  EXPECT_EQ(t->Priority, "high");
  EXPECT_EQ(t->Summary,
            "\"kw \\\"x\\\"\\\\\" currently has the highest heat; start with a short-video script, then adapt it "
            "into an image-text note.");
  // 2.5 hours rounds to even.
  EXPECT_EQ(t->Evidence, "Platform douyin, heat 6000, risk medium, collected 2 hours ago.");

  struct Case {
    int64_t heat;
    std::string risk;
    const char* priority;
  };
  // Heat 6000 earns high priority unless the risk is exactly "high"; 5999 is one short of it.
  // "High" is not recognised as high risk, so 9000 keeps its high priority.
  for (const Case& c : {Case{6000, "high", "medium"}, Case{5999, "low", "medium"}, Case{9000, "High", "high"}}) {
    AdviceInputs one = settled();
    // 90 minutes is 1.5 hours, which also reads as 2. Together with the 2.5 hour case this rules
    // out both truncation, which would give 1 here, and rounding halves up, which would give 3
    // there.
    one.trends = {trend(c.heat, c.risk, "标题\n", 90)};
    const auto advice = aiAdviceOf(one, kNowTime);
    const AISuggestion* a = find(advice, "trend_opportunity");
    ASSERT_TRUE(a) << c.heat << c.risk;
    EXPECT_EQ(a->Priority, c.priority) << c.heat << c.risk;
    // A title that is present is named instead of the keyword. Its newline is written as an escape
    // while the Chinese characters stay as they are; the cut at the first space isolates the
    // quoted name.
    EXPECT_EQ(a->Summary.substr(0, a->Summary.find(' ')), "\"标题\\n\"");
    EXPECT_NE(a->Evidence.find("collected 2 hours ago"), std::string::npos) << a->Evidence;
  }
}

// Rows are keyed by the trimmed platform with its case kept, so " douyin" joins "douyin" but
// "Douyin" is a row of its own, and a blank platform becomes "unknown". Platform rows follow the
// job's platform, account rows the job's account, even where the two disagree.
TEST(SocialDataDesk, PlatformKeysAccountRowsAndOrder) {
  const DateTime early = DateTime::fromUnix(kNow - 7200, 0, 0), late = DateTime::fromUnix(kNow - 60, 0, 0);
  const std::vector<PlatformAccount> accounts = {
      {.ID = "dy1", .Platform = " douyin", .AccountName = "n1", .HealthStatus = "healthy", .LastSyncAt = early},
      {.ID = "dy2", .Platform = "douyin", .AccountName = "n2", .HealthStatus = "Healthy", .LastSyncAt = late},
      {.ID = "DY", .Platform = "Douyin", .AccountName = "n3"},
      {.ID = "none", .Platform = "  ", .AccountName = "n4"},
  };
  auto at = [](std::string id, std::string platform, std::string account, std::string type, std::string publish,
               std::string snapshot) {
    return PublishJob{.ID = std::move(id), .AccountID = std::move(account), .Platform = std::move(platform),
                      .ContentType = std::move(type), .PublishStatus = std::move(publish),
                      .MetricsSnapshot = std::move(snapshot)};
  };
  // x1 is a xiaohongshu job on a douyin account, and x2 names an account that does not exist. d2
  // has an unreadable snapshot, which must not keep the job itself from being counted.
  std::vector<PublishJob> jobs = {
      at("x1", "xiaohongshu", "dy1", " ", "published", R"({"views":100,"likes":2,"comments":1})"),
      at("x2", "xiaohongshu", "ghost", "short_video", "draft", ""),
      at("d1", "douyin", "dy2", "post", "published", R"({"views":100})"),
      at("d2", " douyin ", "dy2", "post", "draft", "not json"),
  };
  // These two lines alter d2, the last job, which makes it the one scheduled job and the one
  // pending review.
  jobs[3].ScheduledAt = late;
  jobs[3].ReviewStatus = "pending_review";
  const std::vector<TrendItem> trends = {{.Platform = "weibo", .HeatScore = 50},
                                         {.Platform = "Douyin", .HeatScore = 70},
                                         {.Platform = "douyin", .HeatScore = 10}};

  const SocialDataDesk desk = socialDataDeskOf(accounts, jobs, trends, {});
  Texts platforms;
  for (const auto& row : desk.ByPlatform) platforms.push_back(row.Platform);
  // Of the two rows with 100 views the hotter first; then the rows without views by heat.
  EXPECT_EQ(platforms, (Texts{"douyin", "xiaohongshu", "Douyin", "weibo", "unknown"}));

  const auto& douyin = desk.ByPlatform[0];
  EXPECT_EQ(douyin.AccountCount, 2);
  // dy1 counts; dy2 does not, because its status is spelled "Healthy".
  EXPECT_EQ(douyin.HealthyAccountCount, 1);
  // The trend of heat 70 went to the "Douyin" row, which leaves the one of heat 10 here.
  EXPECT_EQ(douyin.TrendCount, 1);
  EXPECT_EQ(douyin.TotalHeat, 10);
  EXPECT_EQ(douyin.JobCount, 2);
  EXPECT_EQ(douyin.PublishedJobs, 1);
  EXPECT_EQ(douyin.PendingReview, 1);
  EXPECT_EQ(douyin.ScheduledJobs, 1);
  EXPECT_EQ(douyin.ContentMix, (std::map<std::string, int64_t>{{"post", 2}}));
  EXPECT_EQ(douyin.Metrics.Views, 100);
  ASSERT_TRUE(douyin.LastSyncAt);
  // The later of the two accounts' sync times is kept.
  EXPECT_TRUE(douyin.LastSyncAt->equal(late));

  const auto& xhs = desk.ByPlatform[1];
  EXPECT_EQ(xhs.AccountCount, 0);
  EXPECT_EQ(xhs.JobCount, 2);
  // The blank content type of x1 is counted as "post".
  EXPECT_EQ(xhs.ContentMix, (std::map<std::string, int64_t>{{"post", 1}, {"short_video", 1}}));
  EXPECT_EQ(xhs.Metrics.Engagements, 3);
  // No account lies on this platform, so there is no sync time to show.
  EXPECT_FALSE(xhs.LastSyncAt);
  const auto& weibo = desk.ByPlatform[3];
  EXPECT_EQ(weibo.TrendCount, 1);
  EXPECT_TRUE(weibo.ContentMix.empty());
  // The account with the blank platform still gets a platform row, which sorts last for want of
  // views and heat.
  EXPECT_EQ(desk.ByPlatform[4].AccountCount, 1);

  // dy1 and dy2 (100 views, 1 published each) lead; their order is not defined.
  ASSERT_EQ(desk.ByAccount.size(), 4u);
  // Compared as a set so that the test does not fix the order of equal rows.
  EXPECT_EQ((std::set<std::string>{desk.ByAccount[0].ID, desk.ByAccount[1].ID}), (std::set<std::string>{"dy1", "dy2"}));
  // Returns a copy of the row, or an empty row for an unknown ID, so a missing account shows up as
  // a failed comparison.
  auto account = [&desk](const std::string& id) {
    for (const auto& row : desk.ByAccount) {
      if (row.ID == id) return row;
    }
    return SocialAccountDesk{};
  };
  EXPECT_EQ(account("dy1").Platform, "douyin");
  EXPECT_EQ(account("dy1").JobCount, 1);  // its xiaohongshu job
  EXPECT_EQ(account("dy1").Metrics.Engagements, 3);
  EXPECT_EQ(account("dy2").JobCount, 2);
  EXPECT_EQ(account("dy2").ScheduledJobs, 1);
  EXPECT_EQ(account("dy2").PendingReview, 1);
  EXPECT_EQ(account("DY").Platform, "Douyin");
  EXPECT_EQ(account("none").Platform, "unknown");

  const SocialDeskOverview& o = desk.Overview;
  // The overview sums the snapshots that could be read: 100 + 100 views and 3 engagements, hence
  // the rate of 3 / 200 = 0.015 below.
  EXPECT_EQ(o.Metrics.Views, 200);
  EXPECT_EQ(o.Metrics.Engagements, 3);
  EXPECT_DOUBLE_EQ(o.EngagementRate, 0.015);
  EXPECT_EQ(o.Platforms, 5);
  EXPECT_EQ(o.Accounts, 4);
  // The job of the missing account "ghost" is included, although no account row holds it.
  EXPECT_EQ(o.Jobs, 4);
  EXPECT_EQ(o.Trends, 3);
  // 50 + 70 + 10, over all platform spellings.
  EXPECT_EQ(o.TotalTrendHeat, 130);
}

TEST(SocialDataDesk, AccountsWithEqualViewsGoByPublishedJobs) {
  // "few" is listed first, so "many" can lead only through the tie-break on published jobs, two
  // against one; neither has views.
  const std::vector<PlatformAccount> accounts = {{.ID = "few", .Platform = "p"}, {.ID = "many", .Platform = "p"}};
  std::vector<PublishJob> jobs;
  for (const char* id : {"few", "many", "many"}) {
    jobs.push_back({.AccountID = id, .Platform = "p", .PublishStatus = "published"});
  }
  const SocialDataDesk desk = socialDataDeskOf(accounts, jobs, {}, {});
  EXPECT_EQ(desk.ByAccount[0].ID, "many");
  EXPECT_EQ(desk.ByAccount[0].PublishedJobs, 2);
  EXPECT_EQ(engagementRate({.Views = 100, .Engagements = 3}), 0.03);
  // Without views the rate is 0 instead of a division by zero.
  EXPECT_EQ(engagementRate({}), 0);
}

// Members are built in declaration order: the clock and database must precede the trend service
// that receives them, and all three must precede ops.
class SocialOpsServiceTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the body can rely on a database.
  void SetUp() override { ASSERT_TRUE(store.db) << "no database"; }

  const platform::Context ctx = platform::Context::Background();
  const std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  orbilune::testing::MigratedDb store;
  std::shared_ptr<const TrendService> trends =
      std::make_shared<TrendService>(store.db, config::Default().trend_data, clock, "https://site.test/");
  SocialOpsService ops{store.db, trends, clock};
};

TEST_F(SocialOpsServiceTest, TheSummaryCountsOnlyItsWorkspaceAndNeverFails) {
  const std::string at = std::to_string(kNow);
  // The healthy account of ws-2 would raise both account counts if the workspace filter were lost.
  store.exec("INSERT INTO platform_accounts (id, workspace_id, platform, account_name, health_status, created_at, "
             "updated_at) VALUES ('a1','ws-1','douyin','n','healthy',?,?), ('a2','ws-1','douyin','n','pending',?,?), "
             "('a3','ws-2','douyin','n','healthy',?,?)",
             {at, at, at, at, at, at});
  // j1 is scheduled, published and pending review at once and counts in all three totals. The
  // snapshot of j2 cannot be read and adds nothing, and j3 would add 99 views if it leaked in from
  // ws-2.
  store.exec("INSERT INTO publish_jobs (id, workspace_id, brand_id, platform, title, review_status, publish_status, "
             "scheduled_at, metrics_snapshot, created_at, updated_at) VALUES "
             "('j1','ws-1','','douyin','t','pending_review','published',?,'{\"views\":10,\"likes\":2,\"leads\":1}',?,?),"
             "('j2','ws-1','','douyin','t','approved','draft',NULL,'{\"views\":1.5}',?,?),"
             "('j3','ws-2','','douyin','t','pending_review','published',?,'{\"views\":99}',?,?)",
             {at, at, at, at, at, at, at, at});
  // Replies in state suggested or needs_review are pending; the replied one is not, which gives 2.
  store.exec("INSERT INTO platform_comments (id, workspace_id, publish_job_id, platform, content, reply_status, "
             "created_at, updated_at) VALUES ('c1','ws-1','j1','douyin','x','suggested',?,?),"
             "('c2','ws-1','j1','douyin','x','needs_review',?,?),('c3','ws-1','j1','douyin','x','replied',?,?)",
             {at, at, at, at, at, at});

  SocialOpsSummary s = ops.summary(ctx, "ws-1");
  EXPECT_EQ(s.Accounts, 2);
  EXPECT_EQ(s.HealthyAccounts, 1);
  EXPECT_EQ(s.PendingReview, 1);
  EXPECT_EQ(s.ScheduledJobs, 1);
  EXPECT_EQ(s.PublishedJobs, 1);
  EXPECT_EQ(s.PendingReplies, 2);
  EXPECT_EQ(s.TotalViews, 10);
  EXPECT_EQ(s.TotalEngagement, 2);
  EXPECT_EQ(s.TotalLeads, 1);
  ASSERT_TRUE(s.Distribution);
  EXPECT_TRUE(s.ReviewRequired);

  // The comment count reads as 0 for the advice; losing the jobs fails it but not the summary.
  store.exec("DROP TABLE platform_comments");
  // The jobs table still exists at this point, so a success here shows that losing the comments
  // alone is tolerated.
  auto advice = ops.buildAIAdvice(ctx, "ws-1");
  ASSERT_TRUE(advice) << advice.error().message();
  EXPECT_FALSE(find(*advice, "comment_ops"));
  store.exec("DROP TABLE publish_jobs");
  store.exec("DROP TABLE trend_items");
  EXPECT_FALSE(ops.buildAIAdvice(ctx, "ws-1"));
  EXPECT_FALSE(ops.dataDesk(ctx, "ws-1"));
  // The summary falls back to 0 for each part whose table is gone and keeps the accounts it can
  // still count.
  s = ops.summary(ctx, "ws-1");
  EXPECT_EQ(s.Accounts, 2);
  EXPECT_EQ(s.PendingReplies, 0);
  EXPECT_EQ(s.PublishedJobs, 0);
  EXPECT_EQ(s.TotalViews, 0);
  EXPECT_FALSE(s.Distribution);
  // The absent distribution is written as an explicit null, not left out of the record.
  auto json = platform::json::writeRecord(s);
  ASSERT_TRUE(json);
  EXPECT_NE(json->find(R"("distribution":null,"review_required":true)"), std::string::npos) << *json;
}

}  // namespace
}  // namespace orbilune::service::workspace
