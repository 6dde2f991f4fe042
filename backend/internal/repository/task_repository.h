#pragma once
// Tasks of projects (table tasks): plain storage and the work queue.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/raw_json.h"
#include "internal/model/task.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::Task;

// A claim found the agent at or above its cap: "agent at max load".
const platform::Error& ErrAgentAtMaxLoad();

class TaskRepository {
 public:
  virtual ~TaskRepository() = default;

  // Keeps the caller's status, an empty one included.
  virtual platform::Result<void> Create(const platform::Context& ctx, Task& task) = 0;
  // Always stores the task as "pending".
  virtual platform::Result<void> Enqueue(const platform::Context& ctx, Task& task) = 0;
  virtual platform::Result<std::optional<Task>> GetByID(const platform::Context& ctx,
                                                        const std::string& id) = 0;
  // The three lists below: highest priority first, then oldest first.
  virtual platform::Result<std::vector<Task>> ListByProject(const platform::Context& ctx,
                                                            const std::string& projectID) = 0;
  virtual platform::Result<std::vector<Task>> ListPending(const platform::Context& ctx,
                                                          int limit) = 0;
  virtual platform::Result<std::vector<Task>> ListByAssignee(const platform::Context& ctx,
                                                             const std::string& assigneeID) = 0;
  // Newest first.
  virtual platform::Result<std::vector<Task>> ListAll(const platform::Context& ctx, int limit) = 0;
  // Every task whose created_at is at or after from and before to, of any
  // project, in the order they were stored.
  virtual platform::Result<std::vector<Task>> ListCreatedBetween(const platform::Context& ctx,
                                                                 const model::DateTime& from,
                                                                 const model::DateTime& to) = 0;
  virtual platform::Result<void> Update(const platform::Context& ctx, Task& task) = 0;
  virtual platform::Result<void> UpdateStatus(const platform::Context& ctx, const std::string& id,
                                              const std::string& status) = 0;
  virtual platform::Result<void> AssignTo(const platform::Context& ctx, const std::string& id,
                                          const std::string& assigneeID) = 0;
  virtual platform::Result<void> Complete(const platform::Context& ctx, const std::string& id,
                                          const model::RawJson& result) = 0;
  virtual platform::Result<void> Fail(const platform::Context& ctx, const std::string& id,
                                      const std::string& errorText) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
  // The most urgent unassigned pending task, now running for agentID. Fails
  // with ErrAgentAtMaxLoad() or "record not found", changing nothing.
  virtual platform::Result<Task> ClaimPending(const platform::Context& ctx,
                                              const std::string& agentID, int maxLoad) = 0;
  // Running tasks that started before now - timeout, in either time form.
  virtual platform::Result<std::vector<Task>> GetStale(const platform::Context& ctx,
                                                       std::chrono::nanoseconds timeout) = 0;
  virtual platform::Result<void> UpdateOutputAddress(const platform::Context& ctx,
                                                     const std::string& id,
                                                     const std::string& address) = 0;
};

std::shared_ptr<TaskRepository> NewTaskRepository(
    std::shared_ptr<platform::orm::Db> db,
    std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
