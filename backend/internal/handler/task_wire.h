#pragma once
// The /tasks routes' wire records. Strings are written HTML-escaped, as the
// other resource answers of the app are.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"
#include "pkg/platform/json/object_value.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler::task_wire {

namespace json = platform::json;
inline constexpr auto kHtml = json::Escaping::Html;

// A task as every route shows it. Times are "YYYY-MM-DD HH:MM:SS" in the
// record's own zone; the empty optional keys are left out.
struct TaskItem {
  std::string id;
  std::string name;
  std::string title;
  std::string description;
  std::string status;
  int priority = 0;
  std::string project_id;
  std::string assignee_id;
  std::string created_at;
  std::string started_at;
  std::string completed_at;
  std::string output_address;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() {
    return std::tuple{json::field("id", &TaskItem::id),
                      json::field("name", &TaskItem::name),
                      json::field("title", &TaskItem::title),
                      json::field("description", &TaskItem::description),
                      json::field("status", &TaskItem::status),
                      json::field("priority", &TaskItem::priority),
                      json::field("project_id", &TaskItem::project_id),
                      json::field("assignee_id", &TaskItem::assignee_id).omitEmpty(),
                      json::field("created_at", &TaskItem::created_at),
                      json::field("started_at", &TaskItem::started_at).omitEmpty(),
                      json::field("completed_at", &TaskItem::completed_at).omitEmpty(),
                      json::field("output_address", &TaskItem::output_address).omitEmpty()};
  }
};

// {"task": ...}
struct TaskResponse {
  TaskItem task;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() { return std::tuple{json::field("task", &TaskResponse::task)}; }
};

// {"tasks": [...]}
struct TaskListResponse {
  std::vector<TaskItem> tasks;
  static constexpr auto kEscaping = kHtml;
  static constexpr auto fields() { return std::tuple{json::field("tasks", &TaskListResponse::tasks)}; }
};

// POST /tasks. enabled is read (a wrong type is a bad body) and not used.
struct CreateTaskRequest {
  std::string project_id;
  std::string name;
  std::string description;
  std::string type;
  int priority = 0;
  json::ObjectValue payload;
  json::ObjectValue schedule;
  bool enabled = false;
  static constexpr auto fields() {
    return std::tuple{json::field("project_id", &CreateTaskRequest::project_id),
                      json::field("name", &CreateTaskRequest::name),
                      json::field("description", &CreateTaskRequest::description),
                      json::field("type", &CreateTaskRequest::type),
                      json::field("priority", &CreateTaskRequest::priority),
                      json::field("payload", &CreateTaskRequest::payload),
                      json::field("schedule", &CreateTaskRequest::schedule),
                      json::field("enabled", &CreateTaskRequest::enabled)};
  }
};

// PUT /tasks/:id
struct UpdateTaskStatusRequest {
  std::string status;
  static constexpr auto fields() { return std::tuple{json::field("status", &UpdateTaskStatusRequest::status)}; }
};

}  // namespace orbilune::handler::task_wire
