/*
 * Turns a workspace's stored accounts, publish jobs, trends and roles into a summary, a list of
 * advice or a data desk. The service methods read the rows; aiAdviceOf and socialDataDeskOf then
 * compute from what they are handed, without touching storage. Job metrics take one path
 * throughout: jobMetrics parses the stored snapshot and SocialMetricTotals sums it. buildAIAdvice
 * and dataDesk stop at the first row list that cannot be read, while summary carries on with what
 * it has.
 */
#include "internal/service/workspace/social_ops.h"

#include <algorithm>
#include <utility>

#include "internal/model/utc_times.h"
#include "pkg/platform/format.h"
#include "pkg/platform/orm/crud.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace {

using model::AgentRole;
using model::DateTime;
using model::PlatformAccount;
using model::PublishJob;
using model::TrendItem;
using platform::Context;
using platform::Result;

namespace {

// A name absent from the snapshot reads as 0, so the sums need no presence checks.
int64_t metric(const MetricsSnapshot& m, const char* name) {
  const auto it = m.find(name);
  return it == m.end() ? 0 : it->second;
}

// Shared by summary and buildAIAdvice so that both report the same number of waiting replies. The
// one placeholder takes the workspace ID.
constexpr std::string_view kCountPendingReplies =
    "SELECT COUNT(*) FROM platform_comments WHERE workspace_id = ? AND reply_status IN ('suggested', "
    "'needs_review')";

// A blank authorization status counts as weak, whereas needsAttention lets a blank health status
// pass. An account with both blank is therefore weak but not in need of attention.
bool weakAuthorization(const PlatformAccount& a) {
  return a.AuthStatus.empty() || a.AuthStatus == "manual" || a.AuthStatus == "expired";
}

bool needsAttention(const PlatformAccount& a) { return !a.HealthStatus.empty() && a.HealthStatus != "healthy"; }

// All three video skills named in one role's skill texts, in any case.
bool holdsVideoSkillChain(const AgentRole& role) {
  // The spaces keep the end of one field and the start of the next from joining into a skill name.
  // The three names may be spread over the three fields, and each matches as a substring, so a
  // longer word that contains "storyboard" counts too.
  const std::string skills = platform::toLowerUnicode(role.Skills + " " + role.PublicSkills + " " + role.PrivateSkills);
  return skills.find("video_compose") != std::string::npos && skills.find("storyboard") != std::string::npos &&
         skills.find("subtitle_generate") != std::string::npos;
}

constexpr std::string_view kGuardrail =
    "Only automate pre-publish preparation; public publishing and comment replies must be reviewed and confirmed "
    "by the user.";

// Sets the same guardrail on each suggestion, so the rules in aiAdviceOf supply only the other six
// texts.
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

// The job's counts and metrics added to a desk row (platform or account).
template <class Row>
void countJob(Row& row, const PublishJob& job, const std::optional<MetricsSnapshot>& metrics) {
  // The tests are independent, so one job can raise several counters: a published job that has a
  // scheduled time counts under both PublishedJobs and ScheduledJobs. A job without metrics still
  // counts as a job.
  row.JobCount += 1;
  if (job.PublishStatus == "published") row.PublishedJobs += 1;
  if (job.ReviewStatus == "pending_review") row.PendingReview += 1;
  if (job.ScheduledAt) row.ScheduledJobs += 1;
  if (metrics) row.Metrics.add(*metrics);
}

}  // namespace

void SocialMetricTotals::add(const MetricsSnapshot& m) {
  const int64_t likes = metric(m, "likes"), comments = metric(m, "comments"), saves = metric(m, "saves"),
                shares = metric(m, "shares");
  Views += metric(m, "views");
  Likes += likes;
  Comments += comments;
  Saves += saves;
  Shares += shares;
  // Views and leads stay out of engagements: 10 likes, 2 comments, 1 save and 3 shares add 16,
  // whatever the views.
  Engagements += likes + comments + saves + shares;
  Leads += metric(m, "leads");
}

void SocialMetricTotals::add(const SocialMetricTotals& t) {
  Views += t.Views;
  Likes += t.Likes;
  Comments += t.Comments;
  Saves += t.Saves;
  Shares += t.Shares;
  // Already derived in t, so it is added as it stands; adding the four parts here as well would
  // count them twice.
  Engagements += t.Engagements;
  Leads += t.Leads;
}

double engagementRate(const SocialMetricTotals& t) {
  // socialDataDeskOf calls this without checking the views first, so an unguarded division by zero
  // would put NaN or infinity into its overview.
  if (t.Views == 0) return 0;
  return static_cast<double>(t.Engagements) / static_cast<double>(t.Views);
}

std::optional<MetricsSnapshot> jobMetrics(const PublishJob& job) {
  auto m = parseMetricsSnapshot(job.MetricsSnapshot);
  // A snapshot that does not parse and one that parses to nothing look the same to callers: the
  // job adds no metrics, but they can still count it.
  if (!m || m->empty()) return std::nullopt;
  return m;
}

int advicePriority(std::string_view priority) {
  const std::string p = platform::toLowerUnicode(platform::trimSpace(priority));
  if (p == "high") return 3;
  if (p == "medium") return 2;
  if (p == "low") return 1;
  return 0;
}

// Three passes gather the counts, then each rule adds at most one suggestion. The order of the
// rules matters, because the stable sort at the end keeps it among suggestions of equal priority.
std::vector<AISuggestion> aiAdviceOf(const AdviceInputs& in, const DateTime& now) {
  int64_t instances = 0;
  bool videoChain = false;
  for (const AgentRole& role : in.roles) {
    // A role with a zero or negative count stands for one instance: counts of 0, 3 and -1 give 1 +
    // 3 + 1 = 5.
    instances += role.InstanceCount <= 0 ? 1 : role.InstanceCount;
    // One role must hold the whole chain; three roles with one skill each do not make it. Once a
    // role has it, the short circuit spares the remaining roles the text search.
    videoChain = videoChain || holdsVideoSkillChain(role);
  }
  int64_t attention = 0, weak = 0;
  for (const PlatformAccount& a : in.accounts) {
    // An account can fall into both groups, so attention and weak may add up to more than the
    // number of accounts.
    if (needsAttention(a)) ++attention;
    if (weakAuthorization(a)) ++weak;
  }
  int64_t awaitingReview = 0, awaitingConfirmation = 0, drafts = 0, published = 0;
  SocialMetricTotals totals;
  for (const PublishJob& job : in.jobs) {
    if (job.ReviewStatus == "pending_review") ++awaitingReview;
    // Review and publish status are separate fields, so one job can count here and under
    // awaitingReview as well.
    if (job.PublishStatus == "ready" || job.PublishStatus == "needs_manual") ++awaitingConfirmation;
    if (job.PublishStatus == "draft") ++drafts;
    if (job.PublishStatus == "published") ++published;
    if (auto m = jobMetrics(job)) totals.add(*m);
  }

  std::vector<AISuggestion> out;
  const int64_t accounts = static_cast<int64_t>(in.accounts.size());
  // The setup and health suggestions exclude each other, since an empty pool has nothing to
  // repair. The rules after this pair are tested independently of it.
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
  // Instances are compared, not roles: two roles of four instances each reach 8 and add nothing,
  // while seven single roles add the suggestion.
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
  // One suggestion covers both queues, so its evidence may show 0 for one of them.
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
    // Nothing is sorted here: the first trend is the hottest only because the caller passes them
    // in that order. Another order would advertise the wrong topic.
    const TrendItem& top = in.trends.front();
    const std::string& name = top.Title.empty() ? top.Keyword : top.Title;
    // Seconds and nanoseconds are subtracted apart, and the nanosecond part may be negative: from
    // 3.9 s to 5.1 s gives 2 - 0.8 = 1.2 s. A capture three hours ago gives 10800 / 3600 = 3.
    const double hours = (static_cast<double>(now.unix() - top.CapturedAt.unix()) +
                          static_cast<double>(now.nanosecond() - top.CapturedAt.nanosecond()) / 1e9) /
                         3600.0;
    // A heat of 6000 without high risk keeps the suggestion at high priority; a heat of 5999, or
    // high risk at whatever heat, lowers it to medium.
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
  // Three drafts are tolerated; the fourth adds the suggestion.
  if (drafts > 3) {
    out.push_back(suggestion(
        "content_pipeline", "medium", "Clear the draft backlog",
        "Draft volume is high, which means generation is faster than review; narrow the queue to high-heat and "
        "high-fit accounts.",
        platform::sprintf("%d publish jobs are still drafts.", drafts),
        "Keep drafts with high heat, low risk, and strong brand fit; mark the rest for observation or rewrite."));
  }
  // buildAIAdvice passes 0 when the count cannot be read, so a failed count only leaves this
  // suggestion out.
  if (in.pendingReplies > 0) {
    out.push_back(suggestion(
        "comment_ops", "medium", "Handle comments awaiting reply first",
        "The comment area has replies waiting for review; timely handling can improve lead conversion and account "
        "activity.",
        platform::sprintf("%d comment replies are waiting for user review.", in.pendingReplies),
        "Let the comment operations agent generate reply suggestions, then copy or send only after user "
        "confirmation."));
  }
  // The views test is needed because engagementRate returns 0 without views, which would pass as
  // low engagement. The totals cover all jobs with metrics, not just the published ones. With 20
  // engagements over 1000 views the rate is 0.02, below the limit, and is multiplied by 100 to be
  // shown as a percentage.
  if (published > 0 && totals.Views > 0 && engagementRate(totals) < 0.03) {
    out.push_back(suggestion(
        "growth_review", "medium", "Optimize the first three seconds and cover hook",
        "Playback exists but engagement is low; review the title, cover, and opening information density.",
        platform::sprintf("Views %d, engagements %d, engagement rate %.2f%%, leads %d.", totals.Views,
                          totals.Engagements, engagementRate(totals) * 100, totals.Leads),
        "Have the data review agent generate the next A/B titles and opening scripts without directly modifying "
        "published content."));
  }
  // Added without a condition, so the result is never empty.
  out.push_back(suggestion(
      "compliance", "medium", "Keep the boundary: automated preparation plus human publishing review",
      "Platform authorization, risk control, and account safety require user review records; the system should "
      "not bypass platform publishing confirmation.",
      "Publish jobs must move through an auditable pending_review -> approved -> needs_manual/submitted flow.",
      "Automation should only advance work to review or confirmation; public publishing, comment replies, and "
      "authorization changes must be user-confirmed."));

  // Stability keeps the order of the rules within a priority, so a medium trend suggestion still
  // precedes the draft backlog one. The comparison must stay strict: with >= equal elements would
  // each come before the other, which std::stable_sort does not allow.
  std::stable_sort(out.begin(), out.end(), [](const AISuggestion& a, const AISuggestion& b) {
    return advicePriority(a.Priority) > advicePriority(b.Priority);
  });
  return out;
}

std::string socialPlatformKey(std::string_view platform) {
  // The view points into the caller's text, so the key is copied into a string before returning. "
  // Video " and "Video" share a key, while "video" gets its own.
  const std::string_view t = platform::trimSpace(platform);
  return std::string(t.empty() ? std::string_view("unknown") : t);
}

// Accounts go first, because the job pass finds its account rows through accountAt. Both maps hold
// positions in the row vectors, so the sorts must wait until the last row has been updated.
SocialDataDesk socialDataDeskOf(const std::vector<PlatformAccount>& accounts, const std::vector<PublishJob>& jobs,
                                const std::vector<TrendItem>& trends, TrendSourceStatus sourceStatus) {
  SocialDataDesk desk;
  std::map<std::string, std::size_t> platformAt;
  // Finds or creates the row for a platform. The map stores an index instead of a pointer because
  // push_back may move the rows; for the same reason the returned reference holds only until the
  // next call that adds a row.
  auto platformRow = [&](std::string_view platform) -> SocialPlatformDesk& {
    std::string key = socialPlatformKey(platform);
    // The size before the push is the index the new row will get: 0 for the first platform, 1 for
    // the second. The map takes a copy of the key, which leaves the original free to be moved into
    // the row.
    auto [it, made] = platformAt.try_emplace(key, desk.ByPlatform.size());
    if (made) desk.ByPlatform.push_back(SocialPlatformDesk{.Platform = std::move(key)});
    return desk.ByPlatform[it->second];
  };

  std::map<std::string, std::size_t> accountAt;
  for (const PlatformAccount& a : accounts) {
    SocialPlatformDesk& row = platformRow(a.Platform);
    row.AccountCount += 1;
    if (a.HealthStatus == "healthy") row.HealthyAccountCount += 1;
    // An account without a sync time leaves the row's value alone, and the first one with a time
    // sets it.
    if (a.LastSyncAt && (!row.LastSyncAt || row.LastSyncAt->before(*a.LastSyncAt))) row.LastSyncAt = a.LastSyncAt;
    // Must run before the push_back, while the size still equals the index of the row about to be
    // added. If an ID came twice, the first row would keep it and receive the jobs.
    accountAt.try_emplace(a.ID, desk.ByAccount.size());
    desk.ByAccount.push_back(SocialAccountDesk{.ID = a.ID,
                                               .Platform = row.Platform,
                                               .AccountName = a.AccountName,
                                               .DisplayName = a.DisplayName,
                                               .AuthStatus = a.AuthStatus,
                                               .PublishMode = a.PublishMode,
                                               .HealthStatus = a.HealthStatus,
                                               .LastSyncAt = a.LastSyncAt});
  }
  for (const TrendItem& t : trends) {
    // A platform known only from trends still gets a row, with no accounts or jobs.
    SocialPlatformDesk& row = platformRow(t.Platform);
    row.TrendCount += 1;
    row.TotalHeat += t.HeatScore;
  }
  SocialMetricTotals totals;
  for (const PublishJob& job : jobs) {
    // Parsed once per job and used for the platform row, the account row and the overall totals.
    const std::optional<MetricsSnapshot> metrics = jobMetrics(job);
    SocialPlatformDesk& row = platformRow(job.Platform);
    countJob(row, job, metrics);
    const std::string_view type = platform::trimSpace(job.ContentType);
    // A blank content type counts as "post". The map starts a new type at 0, so its first job
    // makes it 1.
    row.ContentMix[std::string(type.empty() ? std::string_view("post") : type)] += 1;
    if (metrics) totals.add(*metrics);
    // A job with a blank or unknown account ID counts for its platform and the totals but for no
    // account row, so the account rows can add up to less than the overview. The platform row
    // follows the job's own platform, even where the account's differs.
    if (const auto it = accountAt.find(job.AccountID); !job.AccountID.empty() && it != accountAt.end()) {
      countJob(desk.ByAccount[it->second], job, metrics);
    }
  }

  // Rows equal in both views and heat keep the order in which their platforms were first seen:
  // accounts, then trends, then jobs.
  std::stable_sort(desk.ByPlatform.begin(), desk.ByPlatform.end(),
                   [](const SocialPlatformDesk& a, const SocialPlatformDesk& b) {
                     if (a.Metrics.Views != b.Metrics.Views) return a.Metrics.Views > b.Metrics.Views;
                     return a.TotalHeat > b.TotalHeat;
                   });
  // From here on the indices in accountAt no longer match the rows.
  std::stable_sort(desk.ByAccount.begin(), desk.ByAccount.end(),
                   [](const SocialAccountDesk& a, const SocialAccountDesk& b) {
                     if (a.Metrics.Views != b.Metrics.Views) return a.Metrics.Views > b.Metrics.Views;
                     return a.PublishedJobs > b.PublishedJobs;
                   });

  SocialDeskOverview& o = desk.Overview;
  o.Metrics = totals;
  // Taken from the summed counts, not averaged over jobs: 10 engagements on 100 views and 10 on
  // 900 give 20 / 1000 = 0.02.
  o.EngagementRate = engagementRate(totals);
  // Counts the keys met in accounts, trends or jobs, so it can exceed the number of platforms that
  // have accounts.
  o.Platforms = static_cast<int64_t>(desk.ByPlatform.size());
  o.Accounts = static_cast<int64_t>(desk.ByAccount.size());
  o.Jobs = static_cast<int64_t>(jobs.size());
  o.Trends = static_cast<int64_t>(trends.size());
  // Each trend was added to exactly one platform row, so summing the rows gives the heat of all
  // trends.
  for (const SocialPlatformDesk& row : desk.ByPlatform) o.TotalTrendHeat += row.TotalHeat;
  o.SourceStatus = std::move(sourceStatus);
  return desk;
}

SocialOpsService::SocialOpsService(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const TrendService> trends,
                                   std::shared_ptr<const platform::WallClock> clock)
    : db_(std::move(db)), trends_(std::move(trends)), clock_(std::move(clock)) {}

// The fixed row order matters to the desk, whose stable sort leaves tied accounts as they were
// read.
Result<std::vector<PlatformAccount>> SocialOpsService::accounts(const Context& ctx,
                                                                const std::string& workspaceID) const {
  auto rows = platform::orm::Crud<PlatformAccount>(db_).list(ctx, "WHERE workspace_id = ? ORDER BY rowid", {workspaceID});
  if (!rows) return platform::fail(rows.error());
  return model::inUTC(std::move(*rows));
}

Result<std::vector<PublishJob>> SocialOpsService::jobs(const Context& ctx, const std::string& workspaceID) const {
  auto rows = platform::orm::Crud<PublishJob>(db_).list(ctx, "WHERE workspace_id = ? ORDER BY rowid", {workspaceID});
  if (!rows) return platform::fail(rows.error());
  return model::inUTC(std::move(*rows));
}

// Passes the service's order on unchanged; aiAdviceOf depends on it to find the hottest trend.
Result<std::vector<TrendItem>> SocialOpsService::trendItems(const Context& ctx, const std::string& workspaceID) const {
  return trends_->listTrendItems(ctx, workspaceID, TrendListQuery{.limit = 0});
}

// Runs one query per count, then loads the jobs themselves, because their metrics sit inside
// stored snapshots that are parsed and summed here.
SocialOpsSummary SocialOpsService::summary(const Context& ctx, const std::string& workspaceID) const {
  auto count = [&](std::string_view sql) -> int64_t {
    // A failed query looks the same as a true zero in the result.
    return platform::orm::countRows(*db_, ctx, sql, {workspaceID}).value_or(0);
  };
  SocialOpsSummary s;
  s.Accounts = count("SELECT COUNT(*) FROM platform_accounts WHERE workspace_id = ?");
  s.HealthyAccounts =
      count("SELECT COUNT(*) FROM platform_accounts WHERE workspace_id = ? AND health_status = 'healthy'");
  s.Trends = count("SELECT COUNT(*) FROM trend_items WHERE workspace_id = ?");
  s.PendingReview =
      count("SELECT COUNT(*) FROM publish_jobs WHERE workspace_id = ? AND review_status = 'pending_review'");
  s.ScheduledJobs = count("SELECT COUNT(*) FROM publish_jobs WHERE workspace_id = ? AND scheduled_at IS NOT NULL");
  s.PublishedJobs = count("SELECT COUNT(*) FROM publish_jobs WHERE workspace_id = ? AND publish_status = 'published'");
  s.PendingReplies = count(kCountPendingReplies);
  // If the jobs cannot be read, the three totals keep their initial 0 and the counts above stand.
  if (auto rows = jobs(ctx, workspaceID)) {
    SocialMetricTotals totals;
    for (const PublishJob& job : *rows) {
      if (auto m = jobMetrics(job)) totals.add(*m);
    }
    s.TotalViews = totals.Views;
    s.TotalEngagement = totals.Engagements;
    s.TotalLeads = totals.Leads;
  }
  if (auto d = trends_->socialTrendDistributionFiltered(ctx, workspaceID, {}, 0, "")) s.Distribution = std::move(*d);
  return s;
}

Result<std::vector<AISuggestion>> SocialOpsService::buildAIAdvice(const Context& ctx,
                                                                  const std::string& workspaceID) const {
  AdviceInputs in;
  auto accountRows = accounts(ctx, workspaceID);
  if (!accountRows) return platform::fail(accountRows.error());
  in.accounts = std::move(*accountRows);
  auto jobRows = jobs(ctx, workspaceID);
  if (!jobRows) return platform::fail(jobRows.error());
  in.jobs = std::move(*jobRows);
  auto trendRows = trendItems(ctx, workspaceID);
  if (!trendRows) return platform::fail(trendRows.error());
  in.trends = std::move(*trendRows);
  // Needs no ordering, since aiAdviceOf only sums the roles' instances and asks whether one of
  // them holds the video chain.
  auto roles = platform::orm::Crud<AgentRole>(db_).list(ctx, "WHERE workspace_id = ?", {workspaceID});
  if (!roles) return platform::fail(roles.error());
  in.roles = std::move(*roles);
  in.pendingReplies = platform::orm::countRows(*db_, ctx, kCountPendingReplies, {workspaceID}).value_or(0);
  // The time is taken after the reads and passed in, so the advice depends on nothing but its
  // arguments.
  return aiAdviceOf(in, DateTime::nowUTC(*clock_));
}

Result<SocialDataDesk> SocialOpsService::dataDesk(const Context& ctx, const std::string& workspaceID) const {
  auto accountRows = accounts(ctx, workspaceID);
  if (!accountRows) return platform::fail(accountRows.error());
  auto jobRows = jobs(ctx, workspaceID);
  if (!jobRows) return platform::fail(jobRows.error());
  auto trendRows = trendItems(ctx, workspaceID);
  if (!trendRows) return platform::fail(trendRows.error());
  // The source status is asked for without a workspace ID, unlike the rows, and only once all
  // three reads have succeeded.
  return socialDataDeskOf(*accountRows, *jobRows, *trendRows, trends_->trendSourceStatus());
}

}  // namespace orbilune::service::workspace
