/*
 * Turns requests about tasks into repository calls and passes repository errors on to the caller.
 * Create folds the request's descriptive fields into one JSON payload and stores the task as
 * pending, while SetStatus and Delete act on a task by its id. The service holds nothing but the
 * shared repository pointer.
 */
#include "internal/service/task/task_service.h"

#include <utility>

#include "internal/repository/task_repository.h"
#include "pkg/platform/json/value_field.h"
#include "pkg/platform/text.h"

namespace orbilune::service::task {

using platform::Context;
using platform::Result;

std::string buildTaskPayload(const NewTask& req) {
  // Top-level copies: only top-level keys are set, so the request's maps stay as bound.
  platform::Value payload(req.payload ? *req.payload : platform::Value::Map{});
  // Set after the copy, so a non-empty request field replaces the payload's own key: a payload
  // name "a" with a request name "b" stores "b". An empty field leaves the payload's key alone.
  if (req.schedule && !req.schedule->empty()) payload.set("schedule", platform::Value(*req.schedule));
  if (!req.name.empty()) payload.set("name", req.name);
  if (!req.description.empty()) payload.set("description", req.description);
  // Sorted keys and HTML-safe strings, as the payloads the agents write.
  return platform::json::valueJson(payload, platform::json::Escaping::Html);
}

TaskService::TaskService(std::shared_ptr<repository::TaskRepository> repo) : repo_(std::move(repo)) {}

Result<std::vector<model::Task>> TaskService::List(const Context& ctx) const {
  return repo_->ListAll(ctx, kTaskListLimit);
}

Result<std::optional<model::Task>> TaskService::Get(const Context& ctx, const std::string& id) const {
  return repo_->GetByID(ctx, id);
}

Result<model::Task> TaskService::Create(const Context& ctx, const NewTask& req) const {
  model::Task t;
  t.ID = platform::newUUIDv4();
  t.ProjectID = req.projectID;
  t.Type = req.type.empty() ? "general" : req.type;
  t.Status = "pending";
  // 0 counts as not given and becomes 5, so a caller cannot ask for priority 0; other values are
  // stored as they come.
  t.Priority = req.priority == 0 ? 5 : req.priority;
  t.Payload = buildTaskPayload(req);
  if (auto stored = repo_->Create(ctx, t); !stored) return platform::fail(stored.error());
  return t;
}

Result<model::Task> TaskService::SetStatus(const Context& ctx, model::Task task, const std::string& status) const {
  // An empty status means no change: the task comes back as passed in and the store is not called.
  if (status.empty()) return task;
  if (auto changed = repo_->UpdateStatus(ctx, task.ID, status); !changed) return platform::fail(changed.error());
  // Changed only after the store accepted the update; the other fields are the caller's, not read
  // again.
  task.Status = status;
  return task;
}

Result<bool> TaskService::Delete(const Context& ctx, const std::string& id) const {
  auto found = repo_->GetByID(ctx, id);
  if (!found) return platform::fail(found.error());
  // The lookup succeeded but holds no row, so an unknown id answers false, while a failed lookup
  // has already returned its error.
  if (!*found) return false;
  if (auto removed = repo_->Delete(ctx, id); !removed) return platform::fail(removed.error());
  return true;
}

}  // namespace orbilune::service::task
