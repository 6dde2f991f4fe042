#pragma once
// The projects and their sandboxes at /projects, through the project
// service. No sign-in; loopback peers only, as every root route.

#include "pkg/platform/http/router.h"

namespace orbilune::handler {

struct Services;

// GET /projects: newest first.
// POST /projects: a new project and its sandbox directories.
// GET /projects/sandbox-config: the start-up sandbox base and the artifact base.
// GET, PUT, DELETE /projects/:id (DELETE removes the sandbox too).
// Over services.projects; none without it.
void registerProjectRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
