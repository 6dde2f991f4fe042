/*
 * Turns requests on the tasks table into task service calls and the returned model tasks into wire
 * items. Every task shown passes through toTaskItem, which digs the display name and description
 * out of the stored payload and formats the times. The service reports at two levels: a failed
 * Result is a store or service error, while an empty or false value inside a good Result means
 * there is no such task and becomes the shared 404. One const handler, held by the route lambdas,
 * serves all five routes.
 */
#include "internal/handler/task_handler.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/services.h"
#include "internal/service/task/task_service.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/json/value_field.h"

namespace orbilune::handler {

namespace {

namespace http = platform::http;
using platform::Result;
using service::task::TaskService;
using task_wire::TaskItem;

// Built on the first miss and kept for the life of the process; callers get a reference to that
// one object.
const platform::Error& taskNotFound() {
  static const platform::Error err = refuseHtml(404, "task not found");
  return err;
}

// "2024-05-01 08:30:00" in the time's own zone: UTC for a task stamped in
// this request, the local zone for one read back.
std::string taskTime(const model::DateTime& t) {
  // For "2024-05-01T08:30:00.25Z" sep is 10: the first ten characters are the date, and the eight
  // from index 11 are "08:30:00". The fraction and the zone are cut off, so the shown text no
  // longer says which zone it is in.
  const std::string text = t.rfc3339();
  const auto sep = text.find('T');
  return text.substr(0, sep) + ' ' + text.substr(sep + 1, 8);
}

class TaskHandler {
 public:
  explicit TaskHandler(std::shared_ptr<const TaskService> tasks) : tasks_(std::move(tasks)) {}

  // A store error shows as an empty table.
  Result<void> ListTasks(http::Ctx& c) const {
    task_wire::TaskListResponse list;
    if (auto rows = tasks_->List(c.context())) {
      list.tasks.reserve(rows->size());
      for (const auto& t : *rows) list.tasks.push_back(toTaskItem(t));
    }
    return answer(c, 200, list);
  }

  Result<void> CreateTask(http::Ctx& c) const {
    auto req = bindBody<task_wire::CreateTaskRequest>(c, "handler.CreateTaskRequest");
    if (!req) return platform::fail(req.error());
    // The request's texts and maps are moved into the service's input, so req must not be read
    // after this call.
    auto created = tasks_->Create(c.context(), {.projectID = std::move(req->project_id),
                                                .name = std::move(req->name),
                                                .description = std::move(req->description),
                                                .type = std::move(req->type),
                                                .priority = req->priority,
                                                .payload = std::move(req->payload.map),
                                                .schedule = std::move(req->schedule.map)});
    if (!created) return platform::fail(failure(created.error(), task_wire::kHtml));
    return answer(c, 201, task_wire::TaskResponse{toTaskItem(*created)});
  }

  Result<void> GetTask(http::Ctx& c) const {
    auto found = tasks_->Get(c.context(), std::string(c.param("id")));
    if (!found) return platform::fail(failure(found.error(), task_wire::kHtml));
    // The lookup worked but held no task; the check above has already dealt with a lookup that
    // failed.
    if (!*found) return platform::fail(taskNotFound());
    return answer(c, 200, task_wire::TaskResponse{toTaskItem(**found)});
  }

  // Looked up before the body is read: an unknown task is 404 whatever the body.
  Result<void> UpdateTask(http::Ctx& c) const {
    auto found = tasks_->Get(c.context(), std::string(c.param("id")));
    if (!found) return platform::fail(failure(found.error(), task_wire::kHtml));
    if (!*found) return platform::fail(taskNotFound());
    auto req = bindBody<task_wire::UpdateTaskStatusRequest>(c, "handler.UpdateTaskStatusRequest");
    if (!req) return platform::fail(req.error());
    // The task found above is moved into the call and spent, so the answer is built from the one
    // SetStatus returns.
    auto changed = tasks_->SetStatus(c.context(), std::move(**found), req->status);
    if (!changed) return platform::fail(failure(changed.error(), task_wire::kHtml));
    return answer(c, 200, task_wire::TaskResponse{toTaskItem(*changed)});
  }

  Result<void> DeleteTask(http::Ctx& c) const {
    auto removed = tasks_->Delete(c.context(), std::string(c.param("id")));
    if (!removed) return platform::fail(failure(removed.error(), task_wire::kHtml));
    // False means the delete ran but found nothing to remove, which is 404 rather than 204.
    if (!*removed) return platform::fail(taskNotFound());
    return c.noContent(204);
  }

 private:
  const std::shared_ptr<const TaskService> tasks_;
};

}  // namespace

TaskItem toTaskItem(const model::Task& t) {
  // Name and title start as the id so that a task whose payload gives no usable name still has
  // something to show.
  TaskItem item{.id = t.ID, .name = t.ID, .title = t.ID, .status = t.Status, .priority = t.Priority,
                .project_id = t.ProjectID};
  if (t.Payload && !t.Payload->empty()) {
    // A payload that cannot be parsed is no error here: the item keeps the values set above, so
    // one bad row cannot fail the whole list.
    if (auto payload = platform::json::readValue(*t.Payload); payload && payload->asMap()) {
      if (const auto* v = payload->find("description"); v && v->getString()) item.description = *v->getString();
      // With id "t1" and payload {"name":"Nightly","description":5}, name and title become
      // "Nightly" and the description stays empty, since 5 is not text. An empty text is still
      // text and replaces the id.
      if (const auto* v = payload->find("name"); v && v->getString()) item.name = item.title = *v->getString();
    }
  }
  item.assignee_id = t.AssigneeID.value_or("");
  item.output_address = t.OutputAddress.value_or("");
  item.created_at = taskTime(t.CreatedAt);
  // A stored zero time counts as not started, like an absent one; started_at is then left unset
  // instead of showing a meaningless date. The same holds for completed_at.
  if (t.StartedAt && !t.StartedAt->isZero()) item.started_at = taskTime(*t.StartedAt);
  if (t.CompletedAt && !t.CompletedAt->isZero()) item.completed_at = taskTime(*t.CompletedAt);
  return item;
}

void registerTaskRoutes(http::Router& router, const Services& services) {
  if (!services.tasks) return;
  const auto h = std::make_shared<const TaskHandler>(services.tasks);
  addRoute(router, "GET", "/tasks", [h](http::Ctx& c) { return h->ListTasks(c); });
  addRoute(router, "POST", "/tasks", [h](http::Ctx& c) { return h->CreateTask(c); });
  addRoute(router, "GET", "/tasks/:id", [h](http::Ctx& c) { return h->GetTask(c); });
  addRoute(router, "PUT", "/tasks/:id", [h](http::Ctx& c) { return h->UpdateTask(c); });
  addRoute(router, "DELETE", "/tasks/:id", [h](http::Ctx& c) { return h->DeleteTask(c); });
}

}  // namespace orbilune::handler
