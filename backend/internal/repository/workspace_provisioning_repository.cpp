/*
 * Writes the first rows of a new workspace, and for a sign-up the user as well, as one unit in
 * SQLite. Both public methods open a transaction, run the shared insert helper inside it and
 * commit last, so they differ only in the user row that goes in first.
 */
#include "internal/repository/workspace_provisioning_repository.h"

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;
namespace orm = platform::orm;

// Works inside a transaction the caller has opened and never commits it, which lets a caller put
// other rows in the same unit. It stops at the first insert that fails.
Result<void> insertProvision(orm::Tx& tx, const Context& ctx, WorkspaceProvision& rows) {
  if (auto r = orm::mapperOf<model::Workspace>().insertWithDefaults(tx, ctx, rows.workspace); !r) return r;
  if (auto r = orm::mapperOf<model::WorkspaceMember>().insertWithDefaults(tx, ctx, rows.owner); !r) return r;
  if (auto r = orm::mapperOf<model::Subscription>().insertWithDefaults(tx, ctx, rows.subscription); !r) return r;
  return orm::mapperOf<model::WorkspaceModelBinding>().insertWithDefaults(tx, ctx, rows.binding);
}

class SqliteWorkspaceProvisioningRepository final : public WorkspaceProvisioningRepository {
 public:
  explicit SqliteWorkspaceProvisioningRepository(std::shared_ptr<orm::Db> db) : db_(std::move(db)) {}

  Result<void> CreateWorkspace(const Context& ctx, WorkspaceProvision& rows) override {
    auto tx = db_->begin(ctx);
    if (!tx) return platform::fail(tx.error());
    // Returning here skips the commit, so the rows inserted so far are not kept.
    if (auto r = insertProvision(*tx, ctx, rows); !r) return r;
    return tx->commit();
  }

  Result<void> CreateAccount(const Context& ctx, model::User& user, WorkspaceProvision& rows) override {
    auto tx = db_->begin(ctx);
    if (!tx) return platform::fail(tx.error());
    // The user goes in before the workspace rows, so a failure on the user ends the attempt before
    // any of them is tried.
    if (auto r = orm::mapperOf<model::User>().insertWithDefaults(*tx, ctx, user); !r) return r;
    if (auto r = insertProvision(*tx, ctx, rows); !r) return r;
    return tx->commit();
  }

 private:
  std::shared_ptr<orm::Db> db_;
};

}  // namespace

std::shared_ptr<WorkspaceProvisioningRepository> NewWorkspaceProvisioningRepository(std::shared_ptr<orm::Db> db) {
  return std::make_shared<SqliteWorkspaceProvisioningRepository>(std::move(db));
}

}  // namespace orbilune::repository
