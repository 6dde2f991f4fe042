#pragma once
// Storage of the workflows assigned to projects (table
// workflow_assignments, which the workflow file migration makes). A
// missing row is "record not found".

#include <memory>
#include <string>
#include <vector>

#include "internal/model/workflow_assignment.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::WorkflowAssignment;

class WorkflowAssignmentRepository {
 public:
  virtual ~WorkflowAssignmentRepository() = default;

  // Inactive is a zero value, so a new assignment is always stored active;
  // the record itself is not changed.
  virtual platform::Result<void> Create(const platform::Context& ctx, const WorkflowAssignment& assignment) = 0;
  virtual platform::Result<WorkflowAssignment> GetByID(const platform::Context& ctx, const std::string& id) = 0;
  // No order.
  virtual platform::Result<std::vector<WorkflowAssignment>> ListByProject(const platform::Context& ctx,
                                                                          const std::string& projectID) = 0;
  virtual platform::Result<std::vector<WorkflowAssignment>> ListByWorkflow(const platform::Context& ctx,
                                                                           const std::string& workflowID) = 0;
  // The project's active assignments, highest priority first.
  virtual platform::Result<std::vector<WorkflowAssignment>> GetActiveByProject(const platform::Context& ctx,
                                                                               const std::string& projectID) = 0;
  // Writes config, is_active, priority and updated_at.
  virtual platform::Result<void> Update(const platform::Context& ctx, const WorkflowAssignment& assignment) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
  virtual platform::Result<void> DeleteByWorkflow(const platform::Context& ctx, const std::string& workflowID) = 0;
};

std::shared_ptr<WorkflowAssignmentRepository> NewWorkflowAssignmentRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
