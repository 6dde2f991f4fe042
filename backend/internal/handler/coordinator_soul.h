#pragma once
// The coordinator persona routes: read it, replace it, reset it.

#include "pkg/platform/http/router.h"

namespace orbilune::handler {

struct Services;

// GET /coordinator/soul: {"data": persona, "isCustom": stored or not}
// PUT /coordinator/soul: the body replaces the whole persona.
// POST /coordinator/soul/reset: back to the built-in persona.
// Over services.coordinatorPersona; none without it.
void registerCoordinatorSoulRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
