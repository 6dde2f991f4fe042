#pragma once
// The data desk of the social operations console: a workspace's platform
// accounts, publish jobs and trend items added up per platform and per
// account, with the workspace's metric totals. Pure arithmetic over rows
// already read.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/model/datetime.h"
#include "internal/model/platform_account.h"
#include "internal/model/publish_job.h"
#include "internal/model/trend_item.h"
#include "internal/service/workspace/delivery/content_metrics.h"
#include "internal/service/workspace/trends/trend_rules.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::delivery {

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
std::optional<MetricsSnapshot> jobMetrics(const orbilune::model::PublishJob& job);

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
  std::optional<orbilune::model::DateTime> LastSyncAt;  // the latest of its accounts'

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
  std::optional<orbilune::model::DateTime> LastSyncAt;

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
  trends::TrendSourceStatus SourceStatus;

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
SocialDataDesk socialDataDeskOf(const std::vector<orbilune::model::PlatformAccount>& accounts,
                                const std::vector<orbilune::model::PublishJob>& jobs,
                                const std::vector<orbilune::model::TrendItem>& trends,
                                trends::TrendSourceStatus sourceStatus);

}  // namespace orbilune::service::workspace::delivery
