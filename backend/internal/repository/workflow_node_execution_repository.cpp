/*
 * Stores node executions in SQLite behind the abstract repository that the factory hands out. One
 * Crud member serves every method: inserts, lookups and lists call it directly, while the two
 * updates go through its mapper or its database handle to choose which columns they touch.
 * Failures travel back inside the Result.
 */
#include "internal/repository/workflow_node_execution_repository.h"

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteWorkflowNodeExecutionRepository final : public WorkflowNodeExecutionRepository {
 public:
  explicit SqliteWorkflowNodeExecutionRepository(std::shared_ptr<platform::orm::Db> db) : executions_(std::move(db)) {}

  Result<void> Create(const Context& ctx, const NodeExecution& execution) override {
    NodeExecution row = execution;  // the defaults go into the row, not into the caller's record
    return executions_.createWithDefaults(ctx, row);
  }

  Result<NodeExecution> GetByID(const Context& ctx, const std::string& id) override {
    return executions_.find(ctx, id);
  }

  Result<std::vector<NodeExecution>> ListByInstance(const Context& ctx, const std::string& instanceID) override {
    // rowid settles equal created_at values, so two executions stamped with the same time keep one
    // fixed order between calls.
    return executions_.list(ctx, "WHERE instance_id = ? ORDER BY created_at ASC, rowid ASC", {instanceID});
  }

  Result<void> Update(const Context& ctx, const NodeExecution& execution) override {
    // The column list is the limit of the write: instance_id and created_at are not in it, so a
    // changed value in the passed record does not reach the row.
    auto r = executions_.mapper().updateColumns(executions_.db(), ctx, execution,
                                                {"status", "input", "output", "error", "started_at", "completed_at"});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<void> UpdateStatus(const Context& ctx, const std::string& id, const std::string& status) override {
    // Parameters bind by position, status first and id second.
    auto r = executions_.db().exec(ctx, "UPDATE workflow_node_executions SET status = ? WHERE id = ?", {status, id});
    if (!r) return platform::fail(r.error());
    return {};
  }

 private:
  platform::orm::Crud<NodeExecution> executions_;
};

}  // namespace

std::shared_ptr<WorkflowNodeExecutionRepository> NewWorkflowNodeExecutionRepository(
    std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteWorkflowNodeExecutionRepository>(std::move(db));
}

}  // namespace orbilune::repository
