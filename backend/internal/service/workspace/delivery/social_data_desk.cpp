/*
 * Builds the data desk by walking accounts, trends and jobs once each, then sorting the rows and
 * filling in the overview. Maps from platform key or account id to a position in the row vectors
 * find the row to add to, and a platform gets its row when it is first met in any of the three
 * lists. Accounts must be walked before jobs, since a job finds its account row by id, and sorting
 * must wait until the jobs are counted, since it makes those positions stale.
 */
#include "internal/service/workspace/delivery/social_data_desk.h"

#include <algorithm>
#include <utility>

#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

using orbilune::model::PlatformAccount;
using orbilune::model::PublishJob;
using orbilune::model::TrendItem;

namespace {

int64_t metric(const MetricsSnapshot& m, const char* name) {
  const auto it = m.find(name);
  return it == m.end() ? 0 : it->second;
}

// The job's counts and metrics added to a desk row (platform or account).
template <class Row>
void countJob(Row& row, const PublishJob& job, const std::optional<MetricsSnapshot>& metrics) {
  // The counters overlap: one job can be published, pending review and scheduled at once. A
  // scheduled time counts whether or not it has passed. Both row types must keep these field names
  // for the template to compile.
  row.JobCount += 1;
  if (job.PublishStatus == "published") row.PublishedJobs += 1;
  if (job.ReviewStatus == "pending_review") row.PendingReview += 1;
  if (job.ScheduledAt) row.ScheduledJobs += 1;
  if (metrics) row.Metrics.add(*metrics);
}

}  // namespace

void SocialMetricTotals::add(const MetricsSnapshot& m) {
  // Engagements are summed from this snapshot's own values; using the running fields would add
  // earlier snapshots again. Likes 5, comments 2, saves 1 and no shares add 8.
  const int64_t likes = metric(m, "likes"), comments = metric(m, "comments"), saves = metric(m, "saves"),
                shares = metric(m, "shares");
  Views += metric(m, "views");
  Likes += likes;
  Comments += comments;
  Saves += saves;
  Shares += shares;
  Engagements += likes + comments + saves + shares;
  Leads += metric(m, "leads");
}

double engagementRate(const SocialMetricTotals& t) {
  // Without this check the division would give NaN or infinity.
  if (t.Views == 0) return 0;
  return static_cast<double>(t.Engagements) / static_cast<double>(t.Views);
}

std::optional<MetricsSnapshot> jobMetrics(const PublishJob& job) {
  auto m = parseMetricsSnapshot(job.MetricsSnapshot);
  // A snapshot holding only zeros still counts as having metrics; an empty one does not.
  if (!m || m->empty()) return std::nullopt;
  return m;
}

std::string socialPlatformKey(std::string_view platform) {
  // " Video " becomes "Video", which gets a different row from "video".
  const std::string_view t = platform::trimSpace(platform);
  return std::string(t.empty() ? std::string_view("unknown") : t);
}

SocialDataDesk socialDataDeskOf(const std::vector<PlatformAccount>& accounts, const std::vector<PublishJob>& jobs,
                                const std::vector<TrendItem>& trends, trends::TrendSourceStatus sourceStatus) {
  SocialDataDesk desk;
  std::map<std::string, std::size_t> platformAt;
  // The returned reference points into a vector that the next call may grow, so use it only until
  // then.
  auto platformRow = [&](std::string_view platform) -> SocialPlatformDesk& {
    std::string key = socialPlatformKey(platform);
    // The current size is the position the new row is about to take; for a known key try_emplace
    // changes nothing and returns the stored position.
    auto [it, made] = platformAt.try_emplace(key, desk.ByPlatform.size());
    if (made) desk.ByPlatform.push_back(SocialPlatformDesk{.Platform = std::move(key)});
    return desk.ByPlatform[it->second];
  };

  std::map<std::string, std::size_t> accountAt;
  for (const PlatformAccount& a : accounts) {
    SocialPlatformDesk& row = platformRow(a.Platform);
    row.AccountCount += 1;
    if (a.HealthStatus == "healthy") row.HealthyAccountCount += 1;
    if (a.LastSyncAt && (!row.LastSyncAt || row.LastSyncAt->before(*a.LastSyncAt))) row.LastSyncAt = a.LastSyncAt;
    // If an id occurs twice, both accounts get a row but jobs are counted on the first.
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
    SocialPlatformDesk& row = platformRow(t.Platform);
    row.TrendCount += 1;
    row.TotalHeat += t.HeatScore;
  }
  SocialMetricTotals totals;
  for (const PublishJob& job : jobs) {
    const std::optional<MetricsSnapshot> metrics = jobMetrics(job);
    SocialPlatformDesk& row = platformRow(job.Platform);
    countJob(row, job, metrics);
    const std::string_view type = platform::trimSpace(job.ContentType);
    // A blank content type is counted as "post".
    row.ContentMix[std::string(type.empty() ? std::string_view("post") : type)] += 1;
    if (metrics) totals.add(*metrics);
    // A job naming no listed account still counts for its platform and the totals, so the account
    // rows can add up to less than the overview.
    if (const auto it = accountAt.find(job.AccountID); !job.AccountID.empty() && it != accountAt.end()) {
      countJob(desk.ByAccount[it->second], job, metrics);
    }
  }

  // Full ties keep the order in which platforms were first met: accounts, then trends, then jobs.
  std::stable_sort(desk.ByPlatform.begin(), desk.ByPlatform.end(),
                   [](const SocialPlatformDesk& a, const SocialPlatformDesk& b) {
                     if (a.Metrics.Views != b.Metrics.Views) return a.Metrics.Views > b.Metrics.Views;
                     return a.TotalHeat > b.TotalHeat;
                   });
  std::stable_sort(desk.ByAccount.begin(), desk.ByAccount.end(),
                   [](const SocialAccountDesk& a, const SocialAccountDesk& b) {
                     if (a.Metrics.Views != b.Metrics.Views) return a.Metrics.Views > b.Metrics.Views;
                     return a.PublishedJobs > b.PublishedJobs;
                   });

  SocialDeskOverview& o = desk.Overview;
  o.Metrics = totals;
  o.EngagementRate = engagementRate(totals);
  // Includes platforms met only in trends or jobs, and the "unknown" row if there is one.
  o.Platforms = static_cast<int64_t>(desk.ByPlatform.size());
  o.Accounts = static_cast<int64_t>(desk.ByAccount.size());
  o.Jobs = static_cast<int64_t>(jobs.size());
  o.Trends = static_cast<int64_t>(trends.size());
  for (const SocialPlatformDesk& row : desk.ByPlatform) o.TotalTrendHeat += row.TotalHeat;
  o.SourceStatus = std::move(sourceStatus);
  return desk;
}

}  // namespace orbilune::service::workspace::delivery
