#pragma once
// Storage of workflow instances (table workflow_instances, which the
// workflow file migration makes). A missing row is "record not found".

#include <memory>
#include <string>
#include <vector>

#include "internal/model/workflow_instance.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::WorkflowInstance;

class WorkflowInstanceRepository {
 public:
  virtual ~WorkflowInstanceRepository() = default;

  // An empty status stores "pending"; the record itself is not changed.
  virtual platform::Result<void> Create(const platform::Context& ctx, const WorkflowInstance& instance) = 0;
  virtual platform::Result<WorkflowInstance> GetByID(const platform::Context& ctx, const std::string& id) = 0;
  // Newest first by created_at; a limit of 0 or less returns every match.
  virtual platform::Result<std::vector<WorkflowInstance>> ListByWorkflow(const platform::Context& ctx,
                                                                         const std::string& workflowID, int limit) = 0;
  virtual platform::Result<std::vector<WorkflowInstance>> ListByProject(const platform::Context& ctx,
                                                                        const std::string& projectID, int limit) = 0;
  virtual platform::Result<std::vector<WorkflowInstance>> ListByStatus(const platform::Context& ctx,
                                                                       const std::string& status, int limit) = 0;
  // Writes status, current_node_id (empty text when none), variables, result,
  // error, started_at, completed_at and updated_at; project_id stays.
  virtual platform::Result<void> Update(const platform::Context& ctx, const WorkflowInstance& instance) = 0;
  // The same columns, only while the stored status is still expected; false
  // when the row has another status (or is gone) and nothing was written.
  virtual platform::Result<bool> UpdateIfStatus(const platform::Context& ctx, const WorkflowInstance& instance,
                                                const std::string& expected) = 0;
  // Writes current_node_id and updated_at alone, so a status another caller
  // set meanwhile stays.
  // Writes status and updated_at only while the stored status is still
  // expected; false when it is not (or the row is gone).
  virtual platform::Result<bool> UpdateStatusIf(const platform::Context& ctx, const std::string& id,
                                                const std::string& status, const std::string& expected) = 0;
  virtual platform::Result<void> UpdateCurrentNode(const platform::Context& ctx, const WorkflowInstance& instance) = 0;
  // Stamps updated_at with the current time.
  virtual platform::Result<void> UpdateStatus(const platform::Context& ctx, const std::string& id,
                                              const std::string& status) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
};

std::shared_ptr<WorkflowInstanceRepository> NewWorkflowInstanceRepository(
    std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
