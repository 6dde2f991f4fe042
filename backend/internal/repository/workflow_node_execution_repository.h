#pragma once
// Storage of node executions (table workflow_node_executions, which the
// workflow file migration makes). A missing row is "record not found".

#include <memory>
#include <string>
#include <vector>

#include "internal/model/node_execution.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::NodeExecution;

class WorkflowNodeExecutionRepository {
 public:
  virtual ~WorkflowNodeExecutionRepository() = default;

  // An empty status stores "pending"; the node's name and type are not stored.
  virtual platform::Result<void> Create(const platform::Context& ctx, const NodeExecution& execution) = 0;
  virtual platform::Result<NodeExecution> GetByID(const platform::Context& ctx, const std::string& id) = 0;
  // Oldest first by created_at, ties in insertion order.
  virtual platform::Result<std::vector<NodeExecution>> ListByInstance(const platform::Context& ctx,
                                                                      const std::string& instanceID) = 0;
  // Writes status, input, output, error, started_at and completed_at.
  virtual platform::Result<void> Update(const platform::Context& ctx, const NodeExecution& execution) = 0;
  // Writes the status alone.
  virtual platform::Result<void> UpdateStatus(const platform::Context& ctx, const std::string& id,
                                              const std::string& status) = 0;
};

std::shared_ptr<WorkflowNodeExecutionRepository> NewWorkflowNodeExecutionRepository(
    std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
