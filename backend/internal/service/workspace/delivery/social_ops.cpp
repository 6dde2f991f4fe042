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

namespace {

constexpr std::string_view kCountPendingReplies =
    "SELECT COUNT(*) FROM platform_comments WHERE workspace_id = ? AND reply_status IN ('suggested', "
    "'needs_review')";

}  // namespace

SocialOpsService::SocialOpsService(std::shared_ptr<platform::orm::Db> db,
                                   std::shared_ptr<const trends::TrendService> trends,
                                   std::shared_ptr<const platform::WallClock> clock)
    : db_(db), accounts_(db), jobs_(db), roles_(db), trends_(std::move(trends)), clock_(std::move(clock)) {}

Result<std::vector<PlatformAccount>> SocialOpsService::accountRows(const Context& ctx,
                                                                   const std::string& workspaceID) const {
  auto rows = accounts_.list(ctx, "WHERE workspace_id = ? ORDER BY rowid", {workspaceID});
  if (!rows) return platform::fail(rows.error());
  return orbilune::model::inUTC(std::move(*rows));
}

Result<std::vector<PublishJob>> SocialOpsService::jobRows(const Context& ctx, const std::string& workspaceID) const {
  auto rows = jobs_.list(ctx, "WHERE workspace_id = ? ORDER BY rowid", {workspaceID});
  if (!rows) return platform::fail(rows.error());
  return orbilune::model::inUTC(std::move(*rows));
}

Result<std::vector<TrendItem>> SocialOpsService::trendItems(const Context& ctx, const std::string& workspaceID) const {
  return trends_->listTrendItems(ctx, workspaceID, trends::TrendListQuery{.limit = 0});
}

SocialOpsSummary SocialOpsService::summary(const Context& ctx, const std::string& workspaceID) const {
  auto count = [&](std::string_view sql) -> int64_t {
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
  auto roles = roles_.list(ctx, "WHERE workspace_id = ?", {workspaceID});
  if (!roles) return platform::fail(roles.error());
  in.roles = std::move(*roles);
  in.pendingReplies = platform::orm::countRows(*db_, ctx, kCountPendingReplies, {workspaceID}).value_or(0);
  return aiAdviceOf(in, DateTime::nowUTC(*clock_));
}

Result<SocialDataDesk> SocialOpsService::dataDesk(const Context& ctx, const std::string& workspaceID) const {
  auto accounts = accountRows(ctx, workspaceID);
  if (!accounts) return platform::fail(accounts.error());
  auto jobs = jobRows(ctx, workspaceID);
  if (!jobs) return platform::fail(jobs.error());
  auto trends = trendItems(ctx, workspaceID);
  if (!trends) return platform::fail(trends.error());
  return socialDataDeskOf(*accounts, *jobs, *trends, trends_->trendSourceStatus());
}

}  // namespace orbilune::service::workspace::delivery
