#pragma once
// The route table: every resource the server answers, in the order its
// routes are added; the server is built from it.

#include <functional>
#include <vector>

#include "internal/handler/services.h"
#include "pkg/platform/http/router.h"

namespace orbilune::server {

// One resource: adds its routes, building its handler from the services it
// reads (none when they are missing).
using AddRoutes = std::function<void(platform::http::Router&, const handler::Services&)>;
using RouteTable = std::vector<AddRoutes>;

// The server's resources; a new one is a row here.
RouteTable routeTable();

// Adds every row's routes after the frame's middleware, in table order.
void registerRoutes(platform::http::Router& router, const handler::Services& services,
                    const RouteTable& table = routeTable());

}  // namespace orbilune::server
