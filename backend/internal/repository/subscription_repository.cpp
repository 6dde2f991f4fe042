/*
 * Stores subscriptions through one typed table handle, and can write a subscription together with
 * its workspace. Single-row calls run directly on the database handle; the paired write runs both
 * saves on one transaction. Times are converted to UTC on reading, not on writing.
 */
#include "internal/repository/subscription_repository.h"

#include "internal/model/utc_times.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using model::Subscription;
using model::Workspace;
using platform::Context;
using platform::Result;
namespace orm = platform::orm;

class SqliteSubscriptionRepository final : public SubscriptionRepository {
 public:
  explicit SqliteSubscriptionRepository(std::shared_ptr<orm::Db> db) : crud_(std::move(db)) {}

  Result<void> Create(const Context& ctx, Subscription& subscription) override {
    return crud_.createWithDefaults(ctx, subscription);
  }

  Result<std::optional<Subscription>> GetByWorkspace(const Context& ctx, const std::string& workspaceID) override {
    // A lookup that finds no row becomes an empty optional, while other errors pass through.
    return model::inUTC(
        orm::optionalRecord(crud_.mapper().findOne(crud_.db(), ctx, "WHERE workspace_id = ?", {workspaceID})));
  }

  Result<void> Save(const Context& ctx, const Subscription& subscription) override {
    return crud_.mapper().save(crud_.db(), ctx, subscription);
  }

  Result<void> SaveWithWorkspace(const Context& ctx, const Subscription& subscription,
                                 const Workspace& workspace) override {
    auto tx = crud_.db().begin(ctx);
    if (!tx) return platform::fail(tx.error());
    // Both saves must go through *tx: one sent to crud_.db() would not belong to this transaction.
    // An early return skips the commit, so a failed workspace save also discards the subscription
    // written before it.
    if (auto r = crud_.mapper().save(*tx, ctx, subscription); !r) return r;
    if (auto r = orm::mapperOf<Workspace>().save(*tx, ctx, workspace); !r) return r;
    return tx->commit();
  }

 private:
  orm::Crud<Subscription> crud_;
};

}  // namespace

std::shared_ptr<SubscriptionRepository> NewSubscriptionRepository(std::shared_ptr<orm::Db> db) {
  return std::make_shared<SqliteSubscriptionRepository>(std::move(db));
}

}  // namespace orbilune::repository
