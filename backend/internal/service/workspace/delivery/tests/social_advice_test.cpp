// The advice rules: which advice each condition adds, its texts and
// evidence, and the order by priority.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/service/workspace/delivery/social_advice.h"
#include "internal/service/workspace/delivery/tests/fixed_now.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::service::workspace::delivery {
namespace {

using orbilune::model::AgentRole;
using orbilune::model::DateTime;
using orbilune::model::PublishJob;
using orbilune::model::TrendItem;
using Texts = std::vector<std::string>;

// Feeds hand-built inputs and a fixed time to the advice function and compares the types, order,
// priorities and texts that come back. Most tests start from settled(), which yields only the
// compliance entry, so whatever else appears comes from the condition the test changed. typesOf
// keeps the order of the list, so comparing it checks ranking as well as presence. find picks one
// entry whose texts are then checked. The fixed time makes ages such as "2 hours ago" repeatable.
const DateTime kNowTime = DateTime::fromUnix(kNow, 0, 0);

Texts typesOf(const std::vector<AISuggestion>& advice) {
  Texts out;
  for (const auto& a : advice) out.push_back(a.Type);
  return out;
}

// Gives a pointer into the caller's vector, or null when the type is absent. The vector must
// outlive the pointer, so tests that read fields keep the advice in a named variable; a temporary
// list is fine only for a presence check within one expression.
const AISuggestion* find(const std::vector<AISuggestion>& advice, const std::string& type) {
  for (const auto& a : advice) {
    if (a.Type == type) return &a;
  }
  return nullptr;
}

// A workspace whose accounts, roles and skills raise none of the setup advice.
AdviceInputs settled() {
  // Each value here holds back one piece of advice. The healthy oauth account avoids account_setup
  // and account_health, 8 instances is the smallest total that avoids agent_suite, and the three
  // skill names in one role avoid video_skills. Changing one of them breaks the tests that compare
  // whole type lists.
  AdviceInputs in;
  in.accounts.push_back({.ID = "a1", .AuthStatus = "oauth", .HealthStatus = "healthy"});
  in.roles.push_back({.ID = "r1", .Skills = "storyboard subtitle_generate video_compose", .InstanceCount = 8});
  return in;
}

// The defaults keep a job neutral: "approved" stays out of the review count and an empty snapshot
// brings no metrics. All jobs share the ID "j", which does no harm because the advice counts
// entries, not distinct IDs.
PublishJob job(std::string publishStatus, std::string snapshot = "", std::string review = "approved") {
  return {.ID = "j", .ReviewStatus = std::move(review), .PublishStatus = std::move(publishStatus),
          .MetricsSnapshot = std::move(snapshot)};
}

TEST(AdvicePriority, RanksTrimmedLowerCasedNames) {
  struct Case {
    const char* priority;
    int rank;
  };
  // Padding is stripped and letter case ignored, so " HIGH\t" ranks 3. Empty and unknown names
  // share rank 0, below "low".
  for (const Case& c : {Case{"high", 3}, Case{" HIGH\t", 3}, Case{"Medium", 2}, Case{"low", 1}, Case{"", 0},
                        Case{"urgent", 0}}) {
    EXPECT_EQ(advicePriority(c.priority), c.rank) << c.priority;
  }
}

TEST(AIAdvice, AnEmptyWorkspaceGetsSetupAdviceAndTheBoundary) {
  const auto advice = aiAdviceOf({}, kNowTime);
  EXPECT_EQ(typesOf(advice), (Texts{"account_setup", "agent_suite", "video_skills", "compliance"}));
  EXPECT_EQ(find(advice, "agent_suite")->Evidence, "Currently configured agent instances: 0.");
  EXPECT_EQ(find(advice, "account_setup")->Evidence, "platform_accounts = 0");
  for (const auto& a : advice) {
    EXPECT_EQ(a.Guardrail,
              "Only automate pre-publish preparation; public publishing and comment replies must be reviewed and "
              "confirmed by the user.");
  }
  // This is the baseline the other tests rely on: compliance is present even when no condition is
  // met.
  EXPECT_EQ(typesOf(aiAdviceOf(settled(), kNowTime)), (Texts{"compliance"}));
}

TEST(AIAdvice, AccountHealthMatchesStatusesExactly) {
  struct Case {
    std::string health, auth;
    const char* evidence;  // nullptr: no account_health
  };
  // Two separate counts feed one entry. A health status counts when it is neither empty nor
  // exactly "healthy", so "Healthy" counts. An authorization counts when it is empty, "manual" or
  // "expired" in lower case, so "Manual" does not. When both counts are 0 there is no entry.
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
    in.accounts = {{.ID = "a1", .AuthStatus = c.auth, .HealthStatus = c.health}};
    const auto advice = aiAdviceOf(in, kNowTime);
    const AISuggestion* health = find(advice, "account_health");
    if (!c.evidence) {
      EXPECT_FALSE(health) << c.health << "/" << c.auth;
      continue;
    }
    // The assertion must be fatal, since the next line reads through the pointer.
    ASSERT_TRUE(health) << c.health << "/" << c.auth;
    EXPECT_EQ(health->Evidence, c.evidence);
    EXPECT_FALSE(find(advice, "account_setup"));
  }
}

TEST(AIAdvice, AgentInstancesAndTheVideoChainCountPerRole) {
  // Replaces only the roles and keeps the healthy account, so account advice cannot appear in the
  // lists below.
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
  // The first role has its three skills spread over three fields, in mixed case and partly
  // separated by a comma. They still form the chain, because the fields of one role are read
  // together without regard to case.
  EXPECT_EQ(typesOf(eight), (Texts{"compliance"}));

  // One instance below the limit, with the full skill chain, so the instance total alone raises
  // the advice.
  const auto seven = roles({{.Skills = "storyboard subtitle_generate video_compose", .InstanceCount = 7}});
  ASSERT_TRUE(find(seven, "agent_suite"));
  EXPECT_EQ(find(seven, "agent_suite")->Evidence, "Currently configured agent instances: 7.");

  // Each role holds one of the three: no chain.
  const auto spread = roles({{.Skills = "storyboard", .InstanceCount = 3},
                             {.PublicSkills = "subtitle_generate", .InstanceCount = 3},
                             {.PrivateSkills = "video_compose", .InstanceCount = 3}});
  // The instances add up to 9, which keeps agent_suite away and leaves the missing chain as the
  // only cause.
  EXPECT_EQ(typesOf(spread), (Texts{"video_skills", "compliance"}));
}

TEST(AIAdvice, JobCountsDriveReviewDraftAndGrowthAdvice) {
  AdviceInputs in = settled();
  // Three drafts stay silent and the fourth raises the advice.
  for (int i = 0; i < 3; ++i) in.jobs.push_back(job("draft"));
  EXPECT_FALSE(find(aiAdviceOf(in, kNowTime), "content_pipeline"));
  in.jobs.push_back(job("draft"));
  const auto four = aiAdviceOf(in, kNowTime);
  ASSERT_TRUE(find(four, "content_pipeline"));
  EXPECT_EQ(find(four, "content_pipeline")->Evidence, "4 publish jobs are still drafts.");
  EXPECT_EQ(find(four, "content_pipeline")->Priority, "medium");

  AdviceInputs review = settled();
  // The pending package is also a draft, but one draft is too few for content_pipeline. The
  // evidence reports 2 awaiting final confirmation, so not all of the other three statuses count.
  review.jobs = {job("draft", "", "pending_review"), job("ready"), job("needs_manual"), job("submitted")};
  review.pendingReplies = 2;
  const auto queued = aiAdviceOf(review, kNowTime);
  EXPECT_EQ(typesOf(queued), (Texts{"review_queue", "comment_ops", "compliance"}));
  EXPECT_EQ(find(queued, "review_queue")->Evidence, "1 packages await review; 2 await final confirmation.");
  EXPECT_EQ(find(queued, "comment_ops")->Evidence, "2 comment replies are waiting for user review.");

  // 3 engagements on 100 views is exactly 0.03: no growth advice; 2 are below.
  auto growth = [](std::vector<PublishJob> jobs) {
    // The evidence is copied into the optional because the pointer from find dies with the local
    // advice list.
    AdviceInputs g = settled();
    g.jobs = std::move(jobs);
    const auto advice = aiAdviceOf(g, kNowTime);
    const AISuggestion* a = find(advice, "growth_review");
    return a ? std::optional<std::string>(a->Evidence) : std::nullopt;
  };
  // Likes, saves and shares give 3 engagements. The 4 leads are not engagements; counting them
  // would give 7.
  EXPECT_FALSE(growth({job("published", R"({"views":100,"likes":1,"saves":1,"shares":1,"leads":4})")}));
  // Views are 60 + 40 = 100, engagements 1 like + 1 comment = 2, and leads 4 + 1 = 5. The draft's
  // metrics are included once a published job exists.
  EXPECT_EQ(growth({job("published", R"({"views":60,"likes":1,"leads":4})"),
                    job("draft", R"({"views":40,"comments":1,"leads":1})")}),
            "Views 100, engagements 2, engagement rate 2.00%, leads 5.");
  // Metrics without a published job, and published jobs without metrics, add none.
  EXPECT_FALSE(growth({job("draft", R"({"views":100})")}));
  EXPECT_FALSE(growth({job("published"), job("published", "{}"), job("published", R"({"views":1.5})")}));
}

TEST(AIAdvice, TheHottestTrendIsNamedQuotedAndRankedByHeatAndRisk) {
  // The keyword carries quotes and a backslash so that the quoting in the summary has something to
  // escape.
  auto trend = [](int64_t heat, std::string risk, std::string title, int64_t minutesAgo) {
    return TrendItem{.Platform = "douyin", .Keyword = "kw \"x\"\\", .Title = std::move(title), .HeatScore = heat,
                     .RiskLevel = std::move(risk), .CapturedAt = DateTime::fromUnix(kNow - 60 * minutesAgo, 0, 0)};
  };
  AdviceInputs in;
  in.trends = {trend(6000, "medium", "", 150)};
  const auto hot = aiAdviceOf(in, kNowTime);
  // Even at high priority the trend entry comes after the three setup entries and before
  // compliance.
  EXPECT_EQ(typesOf(hot),
            (Texts{"account_setup", "agent_suite", "video_skills", "trend_opportunity", "compliance"}));
  const AISuggestion* t = find(hot, "trend_opportunity");
  EXPECT_EQ(t->Priority, "high");
  // The title is empty, so the summary names the trend by its keyword.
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
  // High priority needs a heat of at least 6000 and a risk other than "high". 6000 with "high" and
  // 5999 with "low" both give medium, while "High" does not match and leaves 9000 at high.
  for (const Case& c : {Case{6000, "high", "medium"}, Case{5999, "low", "medium"}, Case{9000, "High", "high"}}) {
    AdviceInputs one = settled();
    one.trends = {trend(c.heat, c.risk, "标题\n", 90)};
    const auto advice = aiAdviceOf(one, kNowTime);
    const AISuggestion* a = find(advice, "trend_opportunity");
    ASSERT_TRUE(a) << c.heat << c.risk;
    EXPECT_EQ(a->Priority, c.priority) << c.heat << c.risk;
    // The title has no space, so the text up to the first space is the whole quoted title. The
    // newline is escaped and the Chinese characters are left as they are.
    EXPECT_EQ(a->Summary.substr(0, a->Summary.find(' ')), "\"标题\\n\"");
    // 90 minutes is 1.5 hours and becomes 2, while 150 minutes above also becomes 2. Rounding half
    // up would give 3 there, and cutting off the fraction would give 1 here.
    EXPECT_NE(a->Evidence.find("collected 2 hours ago"), std::string::npos) << a->Evidence;
  }
}

}  // namespace
}  // namespace orbilune::service::workspace::delivery
