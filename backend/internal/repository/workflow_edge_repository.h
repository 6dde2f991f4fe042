#pragma once
// Storage of workflow edges (table workflow_edges, which the workflow file
// migration makes). A missing row is "record not found".

#include <memory>
#include <string>
#include <vector>

#include "internal/model/workflow_edge.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::WorkflowEdge;

class WorkflowEdgeRepository {
 public:
  virtual ~WorkflowEdgeRepository() = default;

  virtual platform::Result<void> Create(const platform::Context& ctx, const WorkflowEdge& edge) = 0;
  virtual platform::Result<WorkflowEdge> GetByID(const platform::Context& ctx, const std::string& id) = 0;
  // No order.
  virtual platform::Result<std::vector<WorkflowEdge>> ListByWorkflow(const platform::Context& ctx,
                                                                     const std::string& workflowID) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
  virtual platform::Result<void> DeleteByWorkflow(const platform::Context& ctx, const std::string& workflowID) = 0;
};

std::shared_ptr<WorkflowEdgeRepository> NewWorkflowEdgeRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
