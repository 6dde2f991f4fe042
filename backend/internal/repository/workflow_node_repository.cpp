/*
 * Stores the nodes of workflows in SQLite, one row per node, reached by the node's own id or by
 * the workflow it belongs to. A single Crud member holds the database handle and the mapping; the
 * methods that need a narrower or wider statement than it offers use its mapper or raw SQL.
 */
#include "internal/repository/workflow_node_repository.h"

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteWorkflowNodeRepository final : public WorkflowNodeRepository {
 public:
  explicit SqliteWorkflowNodeRepository(std::shared_ptr<platform::orm::Db> db) : nodes_(std::move(db)) {}

  Result<void> Create(const Context& ctx, const WorkflowNode& node) override {
    WorkflowNode row = node;  // the defaults go into the row, not into the caller's record
    return nodes_.createWithDefaults(ctx, row);
  }

  Result<WorkflowNode> GetByID(const Context& ctx, const std::string& id) override { return nodes_.find(ctx, id); }

  Result<std::vector<WorkflowNode>> ListByWorkflow(const Context& ctx, const std::string& workflowID) override {
    // Without ORDER BY the database may return the rows in any sequence, so a caller that needs a
    // stable one has to sort.
    return nodes_.list(ctx, "WHERE workflow_id = ?", {workflowID});
  }

  Result<void> Update(const Context& ctx, const WorkflowNode& node) override {
    // workflow_id is not in the list, so an update cannot move a node to another workflow.
    auto r = nodes_.mapper().updateColumns(
        nodes_.db(), ctx, node,
        {"name", "type", "position_x", "position_y", "config", "timeout", "retry_count", "updated_at"});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return nodes_.remove(ctx, id); }

  Result<void> DeleteByWorkflow(const Context& ctx, const std::string& workflowID) override {
    // One statement removes all the workflow's nodes, so a failure leaves none half deleted; a
    // workflow without nodes simply matches no row.
    auto r = nodes_.db().exec(ctx, "DELETE FROM workflow_nodes WHERE workflow_id = ?", {workflowID});
    if (!r) return platform::fail(r.error());
    return {};
  }

 private:
  platform::orm::Crud<WorkflowNode> nodes_;
};

}  // namespace

std::shared_ptr<WorkflowNodeRepository> NewWorkflowNodeRepository(std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteWorkflowNodeRepository>(std::move(db));
}

}  // namespace orbilune::repository
