#pragma once
// Storage of workflow nodes (table workflow_nodes, which the workflow file
// migration makes). A missing row is "record not found".

#include <memory>
#include <string>
#include <vector>

#include "internal/model/workflow_node.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::WorkflowNode;

class WorkflowNodeRepository {
 public:
  virtual ~WorkflowNodeRepository() = default;

  // Zero fields store their column's default; the record itself is not changed.
  virtual platform::Result<void> Create(const platform::Context& ctx, const WorkflowNode& node) = 0;
  virtual platform::Result<WorkflowNode> GetByID(const platform::Context& ctx, const std::string& id) = 0;
  // No order.
  virtual platform::Result<std::vector<WorkflowNode>> ListByWorkflow(const platform::Context& ctx,
                                                                     const std::string& workflowID) = 0;
  // Writes name, type, positions, config, timeout, retry_count and updated_at, zeros as they are.
  virtual platform::Result<void> Update(const platform::Context& ctx, const WorkflowNode& node) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
  virtual platform::Result<void> DeleteByWorkflow(const platform::Context& ctx, const std::string& workflowID) = 0;
};

std::shared_ptr<WorkflowNodeRepository> NewWorkflowNodeRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
