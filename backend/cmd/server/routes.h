#pragma once
// The route table: every path the server answers, bound to its handler.

#include "internal/handler/handler_deps.h"
#include "pkg/platform/http/router.h"

namespace orbilune::server {

// Adds every route after the frame's middleware, one resource's register
// function after another in the order of the route table. Until handlers
// arrive every path gets the router's own 404.
void registerRoutes(platform::http::Router& router, const handler::HandlerDeps& deps);

}  // namespace orbilune::server
