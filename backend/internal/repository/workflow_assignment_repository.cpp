/*
 * Stores which workflows are assigned to which projects, through one Crud object on the shared
 * database handle. Both writes of a whole record first pass it through withStoredConfig, so that
 * an absent configuration reaches the table in one form. Lists differ only in the SQL tail they
 * hand to the Crud object, and errors from below are returned to the caller.
 */
#include "internal/repository/workflow_assignment_repository.h"

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

// An absent configuration is kept as empty text, not NULL; both read back absent.
WorkflowAssignment withStoredConfig(const WorkflowAssignment& assignment) {
  // A copy, because the caller's record is const and has to keep its absent configuration.
  WorkflowAssignment row = assignment;
  if (!row.Config) row.Config = std::string();
  return row;
}

class SqliteWorkflowAssignmentRepository final : public WorkflowAssignmentRepository {
 public:
  explicit SqliteWorkflowAssignmentRepository(std::shared_ptr<platform::orm::Db> db) : assignments_(std::move(db)) {}

  Result<void> Create(const Context& ctx, const WorkflowAssignment& assignment) override {
    WorkflowAssignment row = withStoredConfig(assignment);  // the defaults go into the row only
    return assignments_.createWithDefaults(ctx, row);
  }

  Result<WorkflowAssignment> GetByID(const Context& ctx, const std::string& id) override {
    return assignments_.find(ctx, id);
  }

  Result<std::vector<WorkflowAssignment>> ListByProject(const Context& ctx, const std::string& projectID) override {
    return assignments_.list(ctx, "WHERE project_id = ?", {projectID});
  }

  Result<std::vector<WorkflowAssignment>> ListByWorkflow(const Context& ctx, const std::string& workflowID) override {
    return assignments_.list(ctx, "WHERE workflow_id = ?", {workflowID});
  }

  Result<std::vector<WorkflowAssignment>> GetActiveByProject(const Context& ctx,
                                                             const std::string& projectID) override {
    // The flag is bound as a bool like any other value. Assignments of equal priority come in no
    // set order.
    return assignments_.list(ctx, "WHERE project_id = ? AND is_active = ? ORDER BY priority DESC", {projectID, true});
  }

  Result<void> Update(const Context& ctx, const WorkflowAssignment& assignment) override {
    // Only the named columns are written, so a changed project or workflow id in the record is not
    // stored. Going through withStoredConfig means that clearing the configuration overwrites the
    // old text with an empty one.
    auto r = assignments_.mapper().updateColumns(assignments_.db(), ctx, withStoredConfig(assignment),
                                                 {"config", "is_active", "priority", "updated_at"});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return assignments_.remove(ctx, id); }

  Result<void> DeleteByWorkflow(const Context& ctx, const std::string& workflowID) override {
    // The number of deleted rows is dropped, so a workflow without assignments is a success too.
    auto r = assignments_.db().exec(ctx, "DELETE FROM workflow_assignments WHERE workflow_id = ?", {workflowID});
    if (!r) return platform::fail(r.error());
    return {};
  }

 private:
  platform::orm::Crud<WorkflowAssignment> assignments_;
};

}  // namespace

std::shared_ptr<WorkflowAssignmentRepository> NewWorkflowAssignmentRepository(std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteWorkflowAssignmentRepository>(std::move(db));
}

}  // namespace orbilune::repository
