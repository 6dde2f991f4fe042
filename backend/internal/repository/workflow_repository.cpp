#include "internal/repository/workflow_repository.h"

#include "internal/model/text_time.h"
#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteWorkflowRepository final : public WorkflowRepository {
 public:
  SqliteWorkflowRepository(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : workflows_(std::move(db)), clock_(std::move(clock)) {}

  Result<void> Create(const Context& ctx, const Workflow& workflow) override {
    if (auto config = model::MarshalWorkflowConfig(workflow.Config); !config) return platform::fail(config.error());
    Workflow row = workflow;  // the defaults go into the row, not into the caller's record
    return workflows_.createWithDefaults(ctx, row);
  }

  Result<Workflow> GetByID(const Context& ctx, const std::string& id) override { return workflows_.find(ctx, id); }

  Result<std::vector<Workflow>> List(const Context& ctx, const std::string& category,
                                     const std::string& status) override {
    if (!category.empty() && !status.empty()) {
      return workflows_.list(ctx, "WHERE category = ? AND status = ?", {category, status});
    }
    if (!category.empty()) return workflows_.list(ctx, "WHERE category = ?", {category});
    if (!status.empty()) return workflows_.list(ctx, "WHERE status = ?", {status});
    return workflows_.list(ctx);
  }

  Result<std::vector<Workflow>> ListByCategory(const Context& ctx, const std::string& category) override {
    return List(ctx, category, "");
  }

  Result<void> Update(const Context& ctx, const Workflow& workflow) override {
    if (auto config = model::MarshalWorkflowConfig(workflow.Config); !config) return platform::fail(config.error());
    auto r = workflows_.mapper().updateColumns(
        workflows_.db(), ctx, workflow,
        {"name", "description", "category", "version", "status", "config", "updated_at"});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<void> UpdateStatus(const Context& ctx, const std::string& id, const std::string& status) override {
    const model::Rfc3339Time now = model::DateTime::nowUTC(*clock_);
    auto r = workflows_.db().exec(ctx, "UPDATE workflows SET status = ?, updated_at = ? WHERE id = ?",
                                  {status, platform::orm::Codec<model::Rfc3339Time>::encode(now), id});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return workflows_.remove(ctx, id); }

 private:
  platform::orm::Crud<Workflow> workflows_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<WorkflowRepository> NewWorkflowRepository(std::shared_ptr<platform::orm::Db> db,
                                                          std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteWorkflowRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
