/*
 * Answers the summary, the advice and the data desk of the social operations console for one
 * workspace. Each call reads its rows anew through the repository and the trend service, then
 * leaves the computing to jobMetrics, aiAdviceOf and socialDataDeskOf. Advice and desk fail as a
 * whole at the first list that cannot be read, while the summary leaves out what it could not get.
 * The service itself holds only its three shared dependencies.
 */
#include "internal/service/workspace/delivery/social_ops.h"

#include <utility>

#include "internal/model/utc_times.h"

namespace orbilune::service::workspace::delivery {

using orbilune::model::DateTime;
using orbilune::model::PlatformAccount;
using orbilune::model::PublishJob;
using orbilune::model::TrendItem;
using platform::Context;
using platform::Result;

using repository::SocialOpsCount;

SocialOpsService::SocialOpsService(std::shared_ptr<repository::SocialOpsRepository> rows,
                                   std::shared_ptr<const trends::TrendService> trends,
                                   std::shared_ptr<const platform::WallClock> clock)
    : rows_(std::move(rows)), trends_(std::move(trends)), clock_(std::move(clock)) {}

// Advice and desk both take their accounts from here, so they see times treated by inUTC alike; a
// read error is passed on unchanged.
Result<std::vector<PlatformAccount>> SocialOpsService::accountRows(const Context& ctx,
                                                                   const std::string& workspaceID) const {
  auto rows = rows_->Accounts(ctx, workspaceID);
  if (!rows) return platform::fail(rows.error());
  return orbilune::model::inUTC(std::move(*rows));
}

Result<std::vector<PublishJob>> SocialOpsService::jobRows(const Context& ctx, const std::string& workspaceID) const {
  auto rows = rows_->Jobs(ctx, workspaceID);
  if (!rows) return platform::fail(rows.error());
  return orbilune::model::inUTC(std::move(*rows));
}

// The order is passed on as listTrendItems gives it, and aiAdviceOf relies on the first item being
// the hottest.
Result<std::vector<TrendItem>> SocialOpsService::trendItems(const Context& ctx, const std::string& workspaceID) const {
  return trends_->listTrendItems(ctx, workspaceID, trends::TrendListQuery{.limit = 0});
}

// Returns a plain value, not a Result, so a caller cannot tell a true 0 from a failed count.
SocialOpsSummary SocialOpsService::summary(const Context& ctx, const std::string& workspaceID) const {
  // A count that cannot be read shows as 0.
  auto count = [&](SocialOpsCount what) -> int64_t { return rows_->Count(ctx, workspaceID, what).value_or(0); };
  SocialOpsSummary s;
  s.Accounts = count(SocialOpsCount::Accounts);
  s.HealthyAccounts = count(SocialOpsCount::HealthyAccounts);
  s.Trends = count(SocialOpsCount::Trends);
  s.PendingReview = count(SocialOpsCount::PendingReview);
  s.ScheduledJobs = count(SocialOpsCount::ScheduledJobs);
  s.PublishedJobs = count(SocialOpsCount::PublishedJobs);
  s.PendingReplies = count(SocialOpsCount::PendingReplies);
  // If the jobs cannot be read, the three totals keep their initial values and the rest of the
  // summary is still returned.
  if (auto rows = jobRows(ctx, workspaceID)) {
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

// A failed list ends the call, because an empty one would give wrong advice: no accounts, for
// example, reads as a pool still to be set up.
Result<std::vector<AISuggestion>> SocialOpsService::buildAIAdvice(const Context& ctx,
                                                                  const std::string& workspaceID) const {
  AdviceInputs in;
  auto accounts = accountRows(ctx, workspaceID);
  if (!accounts) return platform::fail(accounts.error());
  in.accounts = std::move(*accounts);
  auto jobs = jobRows(ctx, workspaceID);
  if (!jobs) return platform::fail(jobs.error());
  in.jobs = std::move(*jobs);
  auto trends = trendItems(ctx, workspaceID);
  if (!trends) return platform::fail(trends.error());
  in.trends = std::move(*trends);
  auto roles = rows_->Roles(ctx, workspaceID);
  if (!roles) return platform::fail(roles.error());
  in.roles = std::move(*roles);
  // The one read allowed to fail here: a 0 merely leaves out the comment_ops entry.
  in.pendingReplies = rows_->Count(ctx, workspaceID, SocialOpsCount::PendingReplies).value_or(0);
  // The time is taken after the reads and from the injected clock, so a test can fix the trend's
  // age.
  return aiAdviceOf(in, DateTime::nowUTC(*clock_));
}

Result<SocialDataDesk> SocialOpsService::dataDesk(const Context& ctx, const std::string& workspaceID) const {
  auto accounts = accountRows(ctx, workspaceID);
  if (!accounts) return platform::fail(accounts.error());
  auto jobs = jobRows(ctx, workspaceID);
  if (!jobs) return platform::fail(jobs.error());
  auto trends = trendItems(ctx, workspaceID);
  if (!trends) return platform::fail(trends.error());
  // The source status is not read from rows; the trend service reports it as the desk is built.
  return socialDataDeskOf(*accounts, *jobs, *trends, trends_->trendSourceStatus());
}

}  // namespace orbilune::service::workspace::delivery
