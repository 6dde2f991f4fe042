#pragma once
// The tasks table by hand at /tasks, through the task service: the newest
// tasks, one task, a new pending one, a status change and removal. No
// sign-in; loopback peers only, as every root route.

#include "internal/handler/task_wire.h"
#include "internal/model/task.h"

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The stored task as shown: name and title are the payload's text "name"
// (else the id), description its text "description"; a payload that is not
// a JSON object is not looked into.
task_wire::TaskItem toTaskItem(const model::Task& t);

// GET /tasks: the newest 200, and an empty list when the store fails.
// POST /tasks, GET, PUT (status) and DELETE /tasks/:id.
// Over services.tasks; none without it.
void registerTaskRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
