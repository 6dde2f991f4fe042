#pragma once
// The social operations console's read-only views of one workspace: the
// summary of counts and totals, the advice (social_advice.h) and the data
// desk (social_data_desk.h), read from the stored rows at request time;
// nothing is written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/model/agent_role.h"
#include "internal/model/platform_account.h"
#include "internal/model/publish_job.h"
#include "internal/model/trend_item.h"
#include "internal/repository/social_ops_repository.h"
#include "internal/service/workspace/delivery/social_advice.h"
#include "internal/service/workspace/delivery/social_data_desk.h"
#include "internal/service/workspace/trends/trend_service.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::delivery {

// The console's headline counts, the metric totals of every job and the
// heat distribution of every trend; a review is always required.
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
  std::optional<trends::TrendDistribution> Distribution;  // null when it could not be read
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

class SocialOpsService {
 public:
  SocialOpsService(std::shared_ptr<repository::SocialOpsRepository> rows,
                   std::shared_ptr<const trends::TrendService> trends,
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
  platform::Result<std::vector<orbilune::model::PlatformAccount>> accountRows(const platform::Context& ctx,
                                                                              const std::string& workspaceID) const;
  platform::Result<std::vector<orbilune::model::PublishJob>> jobRows(const platform::Context& ctx,
                                                                     const std::string& workspaceID) const;
  platform::Result<std::vector<orbilune::model::TrendItem>> trendItems(const platform::Context& ctx,
                                                                       const std::string& workspaceID) const;

  std::shared_ptr<repository::SocialOpsRepository> rows_;
  std::shared_ptr<const trends::TrendService> trends_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace orbilune::service::workspace::delivery
