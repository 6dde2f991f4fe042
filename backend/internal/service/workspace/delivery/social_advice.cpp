/*
 * Turns a workspace's accounts, jobs, trends, agent roles and pending reply count into a list of
 * advice. aiAdviceOf first tallies the rows, then tests its conditions in a fixed order, appending
 * one entry for each that holds, and at the end sorts the entries by the rank advicePriority
 * gives. Job metrics go through jobMetrics and engagementRate of the data desk, so both screens
 * work out the rate the same way. Nothing is kept between calls and the rows are only read; the
 * caller supplies the time and must put the hottest trend first.
 */
#include "internal/service/workspace/delivery/social_advice.h"

#include <algorithm>
#include <utility>

#include "internal/service/workspace/delivery/social_data_desk.h"
#include "pkg/platform/format.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

using orbilune::model::AgentRole;
using orbilune::model::DateTime;
using orbilune::model::PlatformAccount;
using orbilune::model::PublishJob;
using orbilune::model::TrendItem;

namespace {

// An unset status counts as weak. The comparison is exact, so "Expired" or " manual" is not
// counted.
bool weakAuthorization(const PlatformAccount& a) {
  return a.AuthStatus.empty() || a.AuthStatus == "manual" || a.AuthStatus == "expired";
}

// Unlike authorization, an unset health status is not counted; any other text except exactly
// "healthy" is, "Healthy" included.
bool needsAttention(const PlatformAccount& a) { return !a.HealthStatus.empty() && a.HealthStatus != "healthy"; }

// All three video skills named in one role's skill texts, in any case.
bool holdsVideoSkillChain(const AgentRole& role) {
  // The spaces between the texts keep a name from forming across a seam: "video_" ending one text
  // and "compose" starting the next must not read as video_compose.
  const std::string skills = platform::toLowerUnicode(role.Skills + " " + role.PublicSkills + " " + role.PrivateSkills);
  // A substring search, so a longer name such as "storyboard_v2" also counts as storyboard.
  return skills.find("video_compose") != std::string::npos && skills.find("storyboard") != std::string::npos &&
         skills.find("subtitle_generate") != std::string::npos;
}

// Every entry carries this text, because aiAdviceOf builds entries only through suggestion().
constexpr std::string_view kGuardrail =
    "Only automate pre-publish preparation; public publishing and comment replies must be reviewed and confirmed "
    "by the user.";

// All six parameters are strings, so swapped arguments still compile; keep the order in mind when
// adding a call. The priority must be one advicePriority knows, or the entry sorts behind all
// others.
AISuggestion suggestion(std::string type, std::string priority, std::string title, std::string summary,
                        std::string evidence, std::string action) {
  return {.Type = std::move(type),
          .Priority = std::move(priority),
          .Title = std::move(title),
          .Summary = std::move(summary),
          .Evidence = std::move(evidence),
          .Action = std::move(action),
          .Guardrail = std::string(kGuardrail)};
}

}  // namespace

int advicePriority(std::string_view priority) {
  const std::string p = platform::toLowerUnicode(platform::trimSpace(priority));
  if (p == "high") return 3;
  if (p == "medium") return 2;
  if (p == "low") return 1;
  // Unknown text ranks below "low" instead of failing.
  return 0;
}

// With empty inputs and no pending replies the result is account_setup, agent_suite, video_skills
// and then compliance.
std::vector<AISuggestion> aiAdviceOf(const AdviceInputs& in, const DateTime& now) {
  int64_t instances = 0;
  bool videoChain = false;
  for (const AgentRole& role : in.roles) {
    // A role without a positive count stands for one instance: counts of 0, 3 and -2 add up to 1 +
    // 3 + 1 = 5.
    instances += role.InstanceCount <= 0 ? 1 : role.InstanceCount;
    // One role must hold the whole chain; once one does, the later roles' texts are no longer
    // searched.
    videoChain = videoChain || holdsVideoSkillChain(role);
  }
  int64_t attention = 0, weak = 0;
  // The two counts overlap: an expired, unhealthy account adds to both, so their sum is not a
  // number of accounts.
  for (const PlatformAccount& a : in.accounts) {
    if (needsAttention(a)) ++attention;
    if (weakAuthorization(a)) ++weak;
  }
  int64_t awaitingReview = 0, awaitingConfirmation = 0, drafts = 0, published = 0;
  SocialMetricTotals totals;
  // Review and publish status are counted independently, so a draft that is pending review adds to
  // both awaitingReview and drafts.
  for (const PublishJob& job : in.jobs) {
    if (job.ReviewStatus == "pending_review") ++awaitingReview;
    if (job.PublishStatus == "ready" || job.PublishStatus == "needs_manual") ++awaitingConfirmation;
    if (job.PublishStatus == "draft") ++drafts;
    if (job.PublishStatus == "published") ++published;
    // The totals take in each job with metrics, whatever its publish status.
    if (auto m = jobMetrics(job)) totals.add(*m);
  }

  std::vector<AISuggestion> out;
  const int64_t accounts = static_cast<int64_t>(in.accounts.size());
  if (accounts == 0) {
    out.push_back(suggestion(
        "account_setup", "high", "Set up the managed account pool first",
        "No managed accounts exist yet, so the automation chain cannot stabilize data by platform, brand, or "
        "account.",
        "platform_accounts = 0",
        "Add accounts by platform and fill in account group, brand, authorization status, and publishing mode."));
  } else if (attention > 0 || weak > 0) {
    out.push_back(suggestion(
        "account_health", "high", "Repair account authorization and health first",
        "Some accounts are unauthorized or unhealthy; fix them before generating content that cannot be scheduled "
        "or measured.",
        platform::sprintf("%d/%d accounts need attention; %d still use manual or expired authorization.", attention,
                          accounts, weak),
        "Open account management, filter abnormal accounts by platform, refresh authorization, confirm token "
        "expiry, and record risk notes."));
  }
  // Instances are compared, not roles: a single role with a count of 8 is enough to leave this
  // entry out.
  if (instances < 8) {
    out.push_back(suggestion(
        "agent_suite", "high", "Complete the social media agent suite",
        "The current agent count is low; configure roles for trends, topics, copywriting, video scripts, cover "
        "titles, publishing review, comment operations, and data review.",
        platform::sprintf("Currently configured agent instances: %d.", instances),
        "Create the missing roles and attach persona profiles, public skills, private skills, and pre_publish_only "
        "permissions."));
  }
  if (!videoChain) {
    out.push_back(suggestion(
        "video_skills", "high", "Complete the short-video skill chain",
        "Short video production needs replaceable skills for script, storyboard, assets, voiceover, subtitles, "
        "composition, and review.",
        "A complete storyboard + subtitle_generate + video_compose skill chain was not detected.",
        "Install mature adapters first, write video outputs into publish packages, and keep user review before "
        "publishing."));
  }
  if (awaitingReview > 0 || awaitingConfirmation > 0) {
    out.push_back(suggestion(
        "review_queue", "high", "Review pending publish packages in one pass",
        "Pre-publish preparation is complete; the user should check titles, body copy, assets, risk terms, and "
        "platform fit next.",
        platform::sprintf("%d packages await review; %d await final confirmation.", awaitingReview,
                          awaitingConfirmation),
        "Review in batches by account priority, then copy the package or submit it to the platform confirmation "
        "page."));
  }
  if (!in.trends.empty()) {
    // Nothing here compares heat; the first item is the hottest only because the caller keeps the
    // order AdviceInputs asks for.
    const TrendItem& top = in.trends.front();
    const std::string& name = top.Title.empty() ? top.Keyword : top.Title;
    // Seconds and nanoseconds are subtracted separately, and the nanosecond part may be negative:
    // 10.2 s minus 7.9 s is 3 - 0.7 = 2.3 s. A gap of 10800 s gives 3 hours; a capture time after
    // now gives a negative number.
    const double hours = (static_cast<double>(now.unix() - top.CapturedAt.unix()) +
                          static_cast<double>(now.nanosecond() - top.CapturedAt.nanosecond()) / 1e9) /
                         3600.0;
    // Heat 5999 is cool and 6000 is not; high risk makes a topic cool at any heat. A cool topic
    // still gets its entry, only with the lower priority.
    const bool cool = top.HeatScore < 6000 || top.RiskLevel == "high";
    out.push_back(suggestion(
        "trend_opportunity", cool ? "medium" : "high", "Turn the hottest topic into cross-platform content",
        platform::sprintf(
            "%q currently has the highest heat; start with a short-video script, then adapt it into an image-text "
            "note.",
            name),
        platform::sprintf("Platform %s, heat %d, risk %s, collected %.0f hours ago.", top.Platform, top.HeatScore,
                          top.RiskLevel, hours),
        "Generate one short-video script and one image-text draft, move them into pending_review, and do not "
        "auto-publish."));
  }
  if (drafts > 3) {
    out.push_back(suggestion(
        "content_pipeline", "medium", "Clear the draft backlog",
        "Draft volume is high, which means generation is faster than review; narrow the queue to high-heat and "
        "high-fit accounts.",
        platform::sprintf("%d publish jobs are still drafts.", drafts),
        "Keep drafts with high heat, low risk, and strong brand fit; mark the rest for observation or rewrite."));
  }
  if (in.pendingReplies > 0) {
    out.push_back(suggestion(
        "comment_ops", "medium", "Handle comments awaiting reply first",
        "The comment area has replies waiting for review; timely handling can improve lead conversion and account "
        "activity.",
        platform::sprintf("%d comment replies are waiting for user review.", in.pendingReplies),
        "Let the comment operations agent generate reply suggestions, then copy or send only after user "
        "confirmation."));
  }
  // The rate is a fraction: 20 engagements on 1000 views are 0.02, below the limit, and the
  // evidence shows 2.00%. The test on views is needed because engagementRate gives 0 without
  // views, which would pass as low engagement.
  if (published > 0 && totals.Views > 0 && engagementRate(totals) < 0.03) {
    out.push_back(suggestion(
        "growth_review", "medium", "Optimize the first three seconds and cover hook",
        "Playback exists but engagement is low; review the title, cover, and opening information density.",
        platform::sprintf("Views %d, engagements %d, engagement rate %.2f%%, leads %d.", totals.Views,
                          totals.Engagements, engagementRate(totals) * 100, totals.Leads),
        "Have the data review agent generate the next A/B titles and opening scripts without directly modifying "
        "published content."));
  }
  // Added without a condition, so the result is never empty. As the last entry added, with the
  // lowest priority in use, it also stays last after the sort.
  out.push_back(suggestion(
      "compliance", "medium", "Keep the boundary: automated preparation plus human publishing review",
      "Platform authorization, risk control, and account safety require user review records; the system should "
      "not bypass platform publishing confirmation.",
      "Publish jobs must move through an auditable pending_review -> approved -> needs_manual/submitted flow.",
      "Automation should only advance work to review or confirmation; public publishing, comment replies, and "
      "authorization changes must be user-confirmed."));

  // The sort has to be stable: entries of equal priority keep the order of the tests above, which
  // std::sort would not promise.
  std::stable_sort(out.begin(), out.end(), [](const AISuggestion& a, const AISuggestion& b) {
    return advicePriority(a.Priority) > advicePriority(b.Priority);
  });
  return out;
}

}  // namespace orbilune::service::workspace::delivery
