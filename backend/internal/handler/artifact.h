#pragma once
// A project's artifact records (list, register, delete) and the output
// folders of its sandbox, at /api/projects/:projectId/..., through the
// artifact service.

#include "pkg/platform/http/router.h"

namespace orbilune::handler {

struct Services;

// GET /api/projects/:projectId/artifacts: newest first.
// POST /api/projects/:projectId/artifacts, JSON or a multipart form.
// DELETE /api/projects/:projectId/artifacts/:id: the record only.
// GET /api/projects/:projectId/artifact-output-folders
// Over services.artifacts; none without it.
void registerArtifactRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
