#pragma once
// Tasks put into the tasks table by hand and read from it: the plain view of
// /tasks. A task made here is pending and unassigned, so an agent may claim
// it like any other.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/task.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::repository {
class TaskRepository;
}

namespace orbilune::service::task {

// How many tasks the list shows, newest first.
inline constexpr int kTaskListLimit = 200;

// A task asked for by a client.
struct NewTask {
  std::string projectID;
  // Written into the payload when not empty, over a key of the same name.
  std::string name;
  std::string description;
  // Empty: "general".
  std::string type;
  // 0: 5.
  int priority = 0;
  // The starting payload; none is an empty object.
  std::optional<platform::Value::Map> payload;
  // Put into the payload under "schedule" when it has a key.
  std::optional<platform::Value::Map> schedule;
};

// The payload's JSON text: payload, then schedule (when it has a key), then
// a non-empty name and description; "{}" when nothing is in it.
std::string buildTaskPayload(const NewTask& req);

class TaskService {
 public:
  explicit TaskService(std::shared_ptr<repository::TaskRepository> repo);

  // The newest kTaskListLimit tasks of every project.
  platform::Result<std::vector<model::Task>> List(const platform::Context& ctx) const;
  platform::Result<std::optional<model::Task>> Get(const platform::Context& ctx, const std::string& id) const;
  // Stored under a new UUID as "pending", without assignee.
  platform::Result<model::Task> Create(const platform::Context& ctx, const NewTask& req) const;
  // Stores status (any text; empty changes nothing) and gives back the task
  // as it was read, with that status: the times the change stamps show on
  // the next read.
  platform::Result<model::Task> SetStatus(const platform::Context& ctx, model::Task task,
                                          const std::string& status) const;
  // False: no such task.
  platform::Result<bool> Delete(const platform::Context& ctx, const std::string& id) const;

 private:
  const std::shared_ptr<repository::TaskRepository> repo_;
};

}  // namespace orbilune::service::task
