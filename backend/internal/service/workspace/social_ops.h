#pragma once
// The social operations console's read-only views of one workspace: the
// summary of counts and totals, the rule-based operating advice, and the
// data desk with one row per platform and per platform account. All are
// computed from the stored rows at request time; nothing is written.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/model/agent_role.h"
#include "internal/model/datetime.h"
#include "internal/model/platform_account.h"
#include "internal/model/publish_job.h"
#include "internal/model/trend_item.h"
#include "internal/service/workspace/metrics_snapshot.h"
#include "internal/service/workspace/trend_rules.h"
#include "internal/service/workspace/trend_service.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/orm/db.h"

namespace orbilune::service::workspace {

// Metrics summed over snapshots; engagements are likes, comments, saves and
// shares of the same snapshots.
struct SocialMetricTotals {
  int64_t Views = 0;
  int64_t Likes = 0;
  int64_t Comments = 0;
  int64_t Saves = 0;
  int64_t Shares = 0;
  int64_t Engagements = 0;
  int64_t Leads = 0;

  // Adds one snapshot; a missing metric counts as 0.
  void add(const MetricsSnapshot& m);
  void add(const SocialMetricTotals& t);

  static constexpr auto fields() {
    namespace json = platform::json;
    using T = SocialMetricTotals;
    return std::tuple{json::field("views", &T::Views),           json::field("likes", &T::Likes),
                      json::field("comments", &T::Comments),     json::field("saves", &T::Saves),
                      json::field("shares", &T::Shares),         json::field("engagements", &T::Engagements),
                      json::field("leads", &T::Leads)};
  }
};

// Engagements divided by views; 0 without views.
double engagementRate(const SocialMetricTotals& t);

// The job's snapshot when it holds at least one metric.
std::optional<MetricsSnapshot> jobMetrics(const model::PublishJob& job);

struct SocialOpsSummary {
  int64_t Accounts = 0;
  int64_t HealthyAccounts = 0;
  int64_t Trends = 0;
  int64_t PendingReview = 0;
  int64_t ScheduledJobs = 0;
  int64_t PublishedJobs = 0;
  int64_t PendingReplies = 0;
  int64_t TotalViews = 0;
  int64_t TotalEngagement = 0;
  int64_t TotalLeads = 0;
  std::optional<TrendDistribution> Distribution;  // null when it could not be read
  bool ReviewRequired = true;

  static constexpr auto fields() {
    namespace json = platform::json;
    using S = SocialOpsSummary;
    return std::tuple{json::field("accounts", &S::Accounts),
                      json::field("healthy_accounts", &S::HealthyAccounts),
                      json::field("trends", &S::Trends),
                      json::field("pending_review", &S::PendingReview),
                      json::field("scheduled_jobs", &S::ScheduledJobs),
                      json::field("published_jobs", &S::PublishedJobs),
                      json::field("pending_replies", &S::PendingReplies),
                      json::field("total_views", &S::TotalViews),
                      json::field("total_engagement", &S::TotalEngagement),
                      json::field("total_leads", &S::TotalLeads),
                      json::field("distribution", &S::Distribution),
                      json::field("review_required", &S::ReviewRequired)};
  }
};

// One piece of advice.
struct AISuggestion {
  std::string Type;
  std::string Priority;  // "high" or "medium"
  std::string Title;
  std::string Summary;
  std::string Evidence;
  std::string Action;
  std::string Guardrail;

  static constexpr auto fields() {
    namespace json = platform::json;
    using A = AISuggestion;
    return std::tuple{json::field("type", &A::Type),         json::field("priority", &A::Priority),
                      json::field("title", &A::Title),       json::field("summary", &A::Summary),
                      json::field("evidence", &A::Evidence), json::field("action", &A::Action),
                      json::field("guardrail", &A::Guardrail)};
  }
};

// The sort rank of a priority, trimmed and lower-cased: high 3, medium 2,
// low 1, anything else 0.
int advicePriority(std::string_view priority);

// What the advice is built from; trends hottest first, the most recently
// captured first among equals.
struct AdviceInputs {
  std::vector<model::PlatformAccount> accounts;
  std::vector<model::PublishJob> jobs;
  std::vector<model::TrendItem> trends;
  std::vector<model::AgentRole> roles;
  int64_t pendingReplies = 0;
};

// The advice in order of addition, sorted stably by priority, highest
// first; "now" dates the hottest trend.
std::vector<AISuggestion> aiAdviceOf(const AdviceInputs& in, const model::DateTime& now);

// One row of the data desk per platform key.
struct SocialPlatformDesk {
  std::string Platform;
  int64_t AccountCount = 0;
  int64_t HealthyAccountCount = 0;
  int64_t TrendCount = 0;
  int64_t JobCount = 0;
  int64_t PublishedJobs = 0;
  int64_t PendingReview = 0;
  int64_t ScheduledJobs = 0;
  int64_t TotalHeat = 0;
  std::map<std::string, int64_t> ContentMix;
  SocialMetricTotals Metrics;
  std::optional<model::DateTime> LastSyncAt;  // the latest of its accounts'

  static constexpr auto fields() {
    namespace json = platform::json;
    using P = SocialPlatformDesk;
    return std::tuple{json::field("platform", &P::Platform),
                      json::field("account_count", &P::AccountCount),
                      json::field("healthy_account_count", &P::HealthyAccountCount),
                      json::field("trend_count", &P::TrendCount),
                      json::field("job_count", &P::JobCount),
                      json::field("published_jobs", &P::PublishedJobs),
                      json::field("pending_review", &P::PendingReview),
                      json::field("scheduled_jobs", &P::ScheduledJobs),
                      json::field("total_heat", &P::TotalHeat),
                      json::field("content_mix", &P::ContentMix),
                      json::field("metrics", &P::Metrics),
                      json::field("last_sync_at", &P::LastSyncAt).omitEmpty()};
  }
};

// One row of the data desk per platform account.
struct SocialAccountDesk {
  std::string ID;
  std::string Platform;  // the account's platform key
  std::string AccountName;
  std::string DisplayName;
  std::string AuthStatus;
  std::string PublishMode;
  std::string HealthStatus;
  int64_t JobCount = 0;
  int64_t PublishedJobs = 0;
  int64_t PendingReview = 0;
  int64_t ScheduledJobs = 0;
  SocialMetricTotals Metrics;
  std::optional<model::DateTime> LastSyncAt;

  static constexpr auto fields() {
    namespace json = platform::json;
    using A = SocialAccountDesk;
    return std::tuple{json::field("id", &A::ID),
                      json::field("platform", &A::Platform),
                      json::field("account_name", &A::AccountName),
                      json::field("display_name", &A::DisplayName),
                      json::field("auth_status", &A::AuthStatus),
                      json::field("publish_mode", &A::PublishMode),
                      json::field("health_status", &A::HealthStatus),
                      json::field("job_count", &A::JobCount),
                      json::field("published_jobs", &A::PublishedJobs),
                      json::field("pending_review", &A::PendingReview),
                      json::field("scheduled_jobs", &A::ScheduledJobs),
                      json::field("metrics", &A::Metrics),
                      json::field("last_sync_at", &A::LastSyncAt).omitEmpty()};
  }
};

struct SocialDeskOverview {
  SocialMetricTotals Metrics;
  double EngagementRate = 0;  // a fraction
  int64_t Platforms = 0;
  int64_t Accounts = 0;
  int64_t Jobs = 0;
  int64_t Trends = 0;
  int64_t TotalTrendHeat = 0;
  TrendSourceStatus SourceStatus;

  static constexpr auto fields() {
    namespace json = platform::json;
    using O = SocialDeskOverview;
    return std::tuple{json::field("metrics", &O::Metrics),
                      json::field("engagement_rate", &O::EngagementRate),
                      json::field("platforms", &O::Platforms),
                      json::field("accounts", &O::Accounts),
                      json::field("jobs", &O::Jobs),
                      json::field("trends", &O::Trends),
                      json::field("total_trend_heat", &O::TotalTrendHeat),
                      json::field("source_status", &O::SourceStatus)};
  }
};

struct SocialDataDesk {
  SocialDeskOverview Overview;
  std::vector<SocialPlatformDesk> ByPlatform;  // most views first, then hottest
  std::vector<SocialAccountDesk> ByAccount;    // most views first, then most published

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("overview", &SocialDataDesk::Overview),
                      json::field("by_platform", &SocialDataDesk::ByPlatform),
                      json::field("by_account", &SocialDataDesk::ByAccount)};
  }
};

// The platform key of a record: its platform trimmed, "unknown" when blank;
// case kept.
std::string socialPlatformKey(std::string_view platform);

// The desk over the workspace's rows, in the order they were read.
SocialDataDesk socialDataDeskOf(const std::vector<model::PlatformAccount>& accounts,
                                const std::vector<model::PublishJob>& jobs,
                                const std::vector<model::TrendItem>& trends, TrendSourceStatus sourceStatus);

class SocialOpsService {
 public:
  SocialOpsService(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const TrendService> trends,
                   std::shared_ptr<const platform::WallClock> clock);

  // Never fails: a count that cannot be read is 0, jobs that cannot be read
  // add nothing, and a distribution that cannot be read is null.
  SocialOpsSummary summary(const platform::Context& ctx, const std::string& workspaceID) const;
  // The storage error when the accounts, jobs, trends or roles cannot be
  // read; a comment count that cannot be read is 0.
  platform::Result<std::vector<AISuggestion>> buildAIAdvice(const platform::Context& ctx,
                                                            const std::string& workspaceID) const;
  // The storage error when the accounts, jobs or trends cannot be read.
  platform::Result<SocialDataDesk> dataDesk(const platform::Context& ctx, const std::string& workspaceID) const;

 private:
  platform::Result<std::vector<model::PlatformAccount>> accounts(const platform::Context& ctx,
                                                                 const std::string& workspaceID) const;
  platform::Result<std::vector<model::PublishJob>> jobs(const platform::Context& ctx,
                                                        const std::string& workspaceID) const;
  platform::Result<std::vector<model::TrendItem>> trendItems(const platform::Context& ctx,
                                                             const std::string& workspaceID) const;

  std::shared_ptr<platform::orm::Db> db_;
  std::shared_ptr<const TrendService> trends_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace orbilune::service::workspace
