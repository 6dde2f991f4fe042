#pragma once
// A project's uploads at /api/projects/:projectId: the upload itself, the
// list and the delete of uploaded files, and the listing of the directory
// the project works in. No sign-in; loopback peers only, as every root route.

#include <cstdint>

#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

struct Services;

// The upload route's body policy: spooled to a temporary file as it
// arrives, at most maxUploadMB decimal megabytes (given to the limit as
// "%dM"), and a body past it answered with the route's own 413 ("file
// exceeds %dMB limit") ahead of the route's other error answers.
platform::Result<void> limitUploadBody(platform::http::Route& route, int64_t maxUploadMB);

// POST /api/projects/:projectId/upload: the form's "file" part, streamed
// into the project's upload directory; 201 {"data": item}.
// GET /api/projects/:projectId/files: newest first.
// DELETE /api/projects/:projectId/files/:fileId: 204.
// GET /api/projects/:projectId/sandbox-files: the team sandbox of the
// project's first agent, else its upload directory.
// Over services.uploads; none without it.
void registerUploadRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
