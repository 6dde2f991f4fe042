#pragma once
// The route table: every path the server answers, one resource's register
// function after another.

#include "cmd/server/wiring.h"
#include "internal/handler/services.h"
#include "pkg/platform/http/router.h"

namespace orbilune::server {

// Adds every route after the frame's middleware, in the order of the route
// table; each resource builds its handler from the services it needs.
void registerRoutes(platform::http::Router& router, const handler::Services& services);

// What the routes get of the wired components.
handler::Services routeServices(const Components& c, const config::Config& cfg, const platform::Logger& log);

}  // namespace orbilune::server
