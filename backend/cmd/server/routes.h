#pragma once
// The route table: every path the server answers, bound to its handler.

#include "cmd/server/wiring.h"
#include "internal/config/config.h"
#include "pkg/platform/http/router.h"

namespace orbilune::server {

// Adds every route after the frame's middleware. Routes arrive with their
// handlers; until then every path gets the router's own 404.
void registerRoutes(platform::http::Router& router, const Components& components, const config::Config& cfg);

}  // namespace orbilune::server
