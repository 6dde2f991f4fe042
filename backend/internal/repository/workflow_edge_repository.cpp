/*
 * Stores the edges of workflows through one Crud object on the shared database handle. Edges can
 * be created, read and deleted, singly or by workflow, but there is no update: a changed edge is
 * deleted and created anew.
 */
#include "internal/repository/workflow_edge_repository.h"

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteWorkflowEdgeRepository final : public WorkflowEdgeRepository {
 public:
  explicit SqliteWorkflowEdgeRepository(std::shared_ptr<platform::orm::Db> db) : edges_(std::move(db)) {}

  // Plain create, without the column defaults that the assignments' insert fills in, so the const
  // record can be passed straight on.
  Result<void> Create(const Context& ctx, const WorkflowEdge& edge) override { return edges_.create(ctx, edge); }

  Result<WorkflowEdge> GetByID(const Context& ctx, const std::string& id) override { return edges_.find(ctx, id); }

  Result<std::vector<WorkflowEdge>> ListByWorkflow(const Context& ctx, const std::string& workflowID) override {
    return edges_.list(ctx, "WHERE workflow_id = ?", {workflowID});
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return edges_.remove(ctx, id); }

  Result<void> DeleteByWorkflow(const Context& ctx, const std::string& workflowID) override {
    // Crud's remove works by id, hence the direct statement. Deleting nothing counts as success.
    auto r = edges_.db().exec(ctx, "DELETE FROM workflow_edges WHERE workflow_id = ?", {workflowID});
    if (!r) return platform::fail(r.error());
    return {};
  }

 private:
  platform::orm::Crud<WorkflowEdge> edges_;
};

}  // namespace

std::shared_ptr<WorkflowEdgeRepository> NewWorkflowEdgeRepository(std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteWorkflowEdgeRepository>(std::move(db));
}

}  // namespace orbilune::repository
