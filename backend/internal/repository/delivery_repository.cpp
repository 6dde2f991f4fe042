/*
 * Reads and writes the delivery records through the ORM mappers, over either the database or an
 * open transaction. StoreOver holds the shared statements and runs them on whichever executor it
 * was given; the repository adds the lists, the inserts and InTransaction, which run on the
 * database handle. InTransaction opens a transaction, wraps it in a TxDeliveryStore and passes
 * that to the caller's work, so the same Find and Save code takes part in the transaction. Work
 * that must be atomic has to go through that store, since calls on the repository itself don't use
 * the transaction object.
 */
#include "internal/repository/delivery_repository.h"

#include <utility>

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;
namespace orm = platform::orm;

// Both ids are in the condition, so the right id under the wrong workspace gives an empty
// optional, just like an unknown id. Other failures stay errors.
template <class T>
Result<std::optional<T>> findInWorkspace(orm::Executor& ex, const Context& ctx, const std::string& workspaceID,
                                         const std::string& id) {
  return orm::optionalRecord(
      orm::mapperOf<T>().findOne(ex, ctx, "WHERE workspace_id = ? AND id = ?", {workspaceID, id}));
}

// The store's statements over one executor: the database, or a transaction.
template <class Base>
class StoreOver : public Base {
 public:
  // Keeps a reference and owns nothing, so the executor must outlive this object.
  explicit StoreOver(orm::Executor& ex) : ex_(ex) {}

  Result<std::optional<model::Brand>> FindBrand(const Context& ctx, const std::string& workspaceID,
                                                const std::string& id) override {
    return findInWorkspace<model::Brand>(ex_, ctx, workspaceID, id);
  }
  Result<std::optional<model::ContentPlan>> FindPlan(const Context& ctx, const std::string& workspaceID,
                                                     const std::string& id) override {
    return findInWorkspace<model::ContentPlan>(ex_, ctx, workspaceID, id);
  }
  Result<std::optional<model::ContentAsset>> FindAsset(const Context& ctx, const std::string& workspaceID,
                                                       const std::string& id) override {
    return findInWorkspace<model::ContentAsset>(ex_, ctx, workspaceID, id);
  }
  Result<std::optional<model::PlatformAccount>> FindAccount(const Context& ctx, const std::string& workspaceID,
                                                            const std::string& id) override {
    return findInWorkspace<model::PlatformAccount>(ex_, ctx, workspaceID, id);
  }
  Result<std::optional<model::PublishJob>> FindJob(const Context& ctx, const std::string& workspaceID,
                                                   const std::string& id) override {
    return findInWorkspace<model::PublishJob>(ex_, ctx, workspaceID, id);
  }
  Result<std::optional<model::PublishJob>> FindVideoJob(const Context& ctx, const std::string& workspaceID,
                                                        const std::string& id) override {
    // A job of another content type is reported as missing, not as an error. The type list is the
    // same as in ListVideoJobs; change both together, or a listed job could not be found by its
    // id.
    return orm::optionalRecord(orm::mapperOf<model::PublishJob>().findOne(
        ex_, ctx, "WHERE workspace_id = ? AND id = ? AND content_type IN ('short_video', 'video')", {workspaceID, id}));
  }
  Result<void> SaveAsset(const Context& ctx, const model::ContentAsset& asset) override {
    return orm::mapperOf<model::ContentAsset>().save(ex_, ctx, asset);
  }
  Result<void> SaveJob(const Context& ctx, const model::PublishJob& job) override {
    return orm::mapperOf<model::PublishJob>().save(ex_, ctx, job);
  }

 protected:
  orm::Executor& ex_;
};

// Adds no statements: it fixes the base to DeliveryStore, so work inside a transaction can't reach
// the lists, the inserts or a nested InTransaction.
class TxDeliveryStore final : public StoreOver<DeliveryStore> {
 public:
  using StoreOver::StoreOver;
};

class SqliteDeliveryRepository final : public StoreOver<DeliveryRepository> {
 public:
  // The base is initialised before db_, so *db is read while the pointer still holds the database.
  // Moving the pointer afterwards leaves the Db object where it is, and the reference in the base
  // stays valid.
  explicit SqliteDeliveryRepository(std::shared_ptr<orm::Db> db) : StoreOver(*db), db_(std::move(db)) {}

  Result<model::Brand> GetBrand(const Context& ctx, const std::string& workspaceID, const std::string& id) override {
    // Without optionalRecord, unlike FindBrand, so a missing brand comes back as an error.
    return orm::mapperOf<model::Brand>().findOne(*db_, ctx, "WHERE workspace_id = ? AND id = ?", {workspaceID, id});
  }
  Result<std::optional<model::Brand>> OldestBrand(const Context& ctx, const std::string& workspaceID) override {
    // rowid settles equal created_at values, which would otherwise leave the choice of brand open.
    return orm::optionalRecord(orm::mapperOf<model::Brand>().findOne(
        *db_, ctx, "WHERE workspace_id = ? ORDER BY created_at ASC, rowid ASC", {workspaceID}));
  }
  Result<std::vector<model::PublishJob>> ListJobs(const Context& ctx, const std::string& workspaceID,
                                                  const std::string& publishStatus,
                                                  const std::string& reviewStatus) override {
    // The condition text and the parameters must grow in step, as the placeholders are filled by
    // position. With an empty publishStatus and reviewStatus "approved", the tail is "WHERE
    // workspace_id = ? AND review_status = ?" plus the order, with two parameters.
    std::string tail = "WHERE workspace_id = ?";
    orm::Params params{workspaceID};
    if (!publishStatus.empty()) {
      tail += " AND publish_status = ?";
      params.emplace_back(publishStatus);
    }
    if (!reviewStatus.empty()) {
      tail += " AND review_status = ?";
      params.emplace_back(reviewStatus);
    }
    tail += " ORDER BY created_at DESC, rowid DESC";
    return orm::mapperOf<model::PublishJob>().findMany(*db_, ctx, tail, params);
  }
  Result<std::vector<model::PublishJob>> ListVideoJobs(const Context& ctx, const std::string& workspaceID) override {
    // Ordered like ListJobs, with rowid deciding between jobs of equal created_at, so the two
    // lists agree on the order of the jobs they share.
    return orm::mapperOf<model::PublishJob>().findMany(
        *db_, ctx,
        "WHERE workspace_id = ? AND content_type IN ('short_video', 'video') ORDER BY created_at DESC, rowid DESC",
        {workspaceID});
  }
  Result<void> CreateBrand(const Context& ctx, const model::Brand& brand) override {
    return orm::mapperOf<model::Brand>().insert(*db_, ctx, brand);
  }
  Result<void> CreatePlan(const Context& ctx, const model::ContentPlan& plan) override {
    return orm::mapperOf<model::ContentPlan>().insert(*db_, ctx, plan);
  }
  Result<void> CreateAsset(const Context& ctx, const model::ContentAsset& asset) override {
    return orm::mapperOf<model::ContentAsset>().insert(*db_, ctx, asset);
  }
  Result<void> CreateMetric(const Context& ctx, const model::ContentMetric& metric) override {
    return orm::mapperOf<model::ContentMetric>().insert(*db_, ctx, metric);
  }
  Result<void> CreateJob(const Context& ctx, model::PublishJob& job) override {
    // The job is taken by non-const reference because the defaults are written back into it; the
    // other creates take theirs const and use plain insert.
    return orm::mapperOf<model::PublishJob>().insertWithDefaults(*db_, ctx, job);
  }

  Result<void> InTransaction(const Context& ctx, const std::function<Result<void>(DeliveryStore&)>& work) override {
    // If the transaction can't be opened, work is never called.
    auto tx = db_->begin(ctx);
    if (!tx) return platform::fail(tx.error());
    // The store refers to the transaction inside tx, so work must not keep it beyond the call.
    // Being declared after tx, it is also destroyed first.
    TxDeliveryStore store(*tx);
    // Returning here skips the commit, and the error from work reaches the caller unchanged.
    if (auto r = work(store); !r) return r;
    // A failed commit is returned too, so success from work alone doesn't mean the changes were
    // stored.
    return tx->commit();
  }

 private:
  // Keeps alive the database that the reference in the base points to.
  std::shared_ptr<orm::Db> db_;
};

}  // namespace

std::shared_ptr<DeliveryRepository> NewDeliveryRepository(std::shared_ptr<orm::Db> db) {
  return std::make_shared<SqliteDeliveryRepository>(std::move(db));
}

}  // namespace orbilune::repository
