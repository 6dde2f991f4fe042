/*
 * Answers the social operations reads from SQLite: three record lists and a set of counts. Lists
 * go through one typed table handle per entity, while a count picks its SQL by enumerator and runs
 * it directly on the shared database handle. Every statement takes the workspace ID as its single
 * bound value, so no read crosses workspaces. Each call is a statement of its own, so figures
 * fetched one after another may straddle a write.
 */
#include "internal/repository/social_ops_repository.h"

#include <string_view>
#include <utility>

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;
namespace orm = platform::orm;

// Each text has exactly one placeholder, which Count fills with the workspace ID; a statement
// needing a second value would not fit that call. A new enumerator needs its own case here.
std::string_view countStatement(SocialOpsCount what) {
  switch (what) {
    case SocialOpsCount::Accounts:
      return "SELECT COUNT(*) FROM platform_accounts WHERE workspace_id = ?";
    case SocialOpsCount::HealthyAccounts:
      return "SELECT COUNT(*) FROM platform_accounts WHERE workspace_id = ? AND health_status = 'healthy'";
    case SocialOpsCount::Trends:
      return "SELECT COUNT(*) FROM trend_items WHERE workspace_id = ?";
    case SocialOpsCount::PendingReview:
      return "SELECT COUNT(*) FROM publish_jobs WHERE workspace_id = ? AND review_status = 'pending_review'";
    case SocialOpsCount::ScheduledJobs:
      // Any job with a time set counts, whatever its publish status: a published job that still
      // has scheduled_at adds one here and one to PublishedJobs.
      return "SELECT COUNT(*) FROM publish_jobs WHERE workspace_id = ? AND scheduled_at IS NOT NULL";
    case SocialOpsCount::PublishedJobs:
      return "SELECT COUNT(*) FROM publish_jobs WHERE workspace_id = ? AND publish_status = 'published'";
    case SocialOpsCount::PendingReplies:
      return "SELECT COUNT(*) FROM platform_comments WHERE workspace_id = ? AND reply_status IN ('suggested', "
             "'needs_review')";
  }
  return {};
}

class SqliteSocialOpsRepository final : public SocialOpsRepository {
 public:
  // The last initializer moves db, the earlier ones copy it. Members initialize in declaration
  // order, so roles_ must stay declared last.
  explicit SqliteSocialOpsRepository(std::shared_ptr<orm::Db> db)
      : db_(db), accounts_(db), jobs_(db), roles_(std::move(db)) {}

  Result<std::vector<model::PlatformAccount>> Accounts(const Context& ctx, const std::string& workspaceID) override {
    // SQLite promises no order without ORDER BY; rowid gives the order of insertion.
    return accounts_.list(ctx, "WHERE workspace_id = ? ORDER BY rowid", {workspaceID});
  }
  Result<std::vector<model::PublishJob>> Jobs(const Context& ctx, const std::string& workspaceID) override {
    return jobs_.list(ctx, "WHERE workspace_id = ? ORDER BY rowid", {workspaceID});
  }
  Result<std::vector<model::AgentRole>> Roles(const Context& ctx, const std::string& workspaceID) override {
    return roles_.list(ctx, "WHERE workspace_id = ?", {workspaceID});
  }
  Result<int64_t> Count(const Context& ctx, const std::string& workspaceID, SocialOpsCount what) override {
    return orm::countRows(*db_, ctx, countStatement(what), {workspaceID});
  }

 private:
  std::shared_ptr<orm::Db> db_;
  orm::Crud<model::PlatformAccount> accounts_;
  orm::Crud<model::PublishJob> jobs_;
  orm::Crud<model::AgentRole> roles_;
};

}  // namespace

std::shared_ptr<SocialOpsRepository> NewSocialOpsRepository(std::shared_ptr<orm::Db> db) {
  return std::make_shared<SqliteSocialOpsRepository>(std::move(db));
}

}  // namespace orbilune::repository
