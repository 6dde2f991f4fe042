#pragma once
// What the social operations summary, advice and data desk read of a
// workspace: its accounts, jobs and roles, and the summary's counts, each
// one statement within the workspace.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/model/agent_role.h"
#include "internal/model/platform_account.h"
#include "internal/model/publish_job.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

enum class SocialOpsCount {
  Accounts,
  HealthyAccounts,
  Trends,
  PendingReview,
  ScheduledJobs,
  PublishedJobs,
  PendingReplies,  // comments whose reply is suggested or needs review
};

class SocialOpsRepository {
 public:
  virtual ~SocialOpsRepository() = default;

  // In the order they were stored; times as stored.
  virtual platform::Result<std::vector<model::PlatformAccount>> Accounts(const platform::Context& ctx,
                                                                         const std::string& workspaceID) = 0;
  virtual platform::Result<std::vector<model::PublishJob>> Jobs(const platform::Context& ctx,
                                                                const std::string& workspaceID) = 0;
  virtual platform::Result<std::vector<model::AgentRole>> Roles(const platform::Context& ctx,
                                                                const std::string& workspaceID) = 0;
  virtual platform::Result<int64_t> Count(const platform::Context& ctx, const std::string& workspaceID,
                                          SocialOpsCount what) = 0;
};

std::shared_ptr<SocialOpsRepository> NewSocialOpsRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
