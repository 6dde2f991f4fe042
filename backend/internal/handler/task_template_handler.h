#pragma once
// The task templates at /task-templates, through the task template
// service: the built-in four first, then the users' own; the built-in ones
// are neither changed nor deleted here. No sign-in; loopback peers only, as
// every root route.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// GET, POST /task-templates; GET, PUT, DELETE /task-templates/:id.
// Over services.taskTemplates; none without it.
void registerTaskTemplateRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
