/*
 * Stores the model binding of each workspace in SQLite and finds it by workspace instead of by its
 * own id. A Crud member does the inserting, and its mapper does the lookup and the whole-row save.
 */
#include "internal/repository/workspace_model_binding_repository.h"

#include "internal/model/utc_times.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using model::WorkspaceModelBinding;
using platform::Context;
using platform::Result;
namespace orm = platform::orm;

class SqliteWorkspaceModelBindingRepository final : public WorkspaceModelBindingRepository {
 public:
  explicit SqliteWorkspaceModelBindingRepository(std::shared_ptr<orm::Db> db) : crud_(std::move(db)) {}

  Result<void> Create(const Context& ctx, WorkspaceModelBinding& binding) override {
    // The caller's own record is passed on, not a copy, so defaults filled in for zero fields show
    // up in it.
    return crud_.createWithDefaults(ctx, binding);
  }

  Result<std::optional<WorkspaceModelBinding>> GetByWorkspace(const Context& ctx,
                                                              const std::string& workspaceID) override {
    // At most one row exists per workspace, so the query needs no order. The result is made
    // optional first, then its times are turned to UTC.
    return model::inUTC(
        orm::optionalRecord(crud_.mapper().findOne(crud_.db(), ctx, "WHERE workspace_id = ?", {workspaceID})));
  }

  Result<void> Save(const Context& ctx, const WorkspaceModelBinding& binding) override {
    return crud_.mapper().save(crud_.db(), ctx, binding);
  }

 private:
  orm::Crud<WorkspaceModelBinding> crud_;
};

}  // namespace

std::shared_ptr<WorkspaceModelBindingRepository> NewWorkspaceModelBindingRepository(std::shared_ptr<orm::Db> db) {
  return std::make_shared<SqliteWorkspaceModelBindingRepository>(std::move(db));
}

}  // namespace orbilune::repository
