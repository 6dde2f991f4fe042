#pragma once
// GET /health: the server is up.

#include "pkg/platform/http/router.h"

namespace orbilune::handler {

// 200 {"status":"ok"}; reads nothing and cannot fail.
platform::Result<void> Health(platform::http::Ctx& c);

void registerHealthRoutes(platform::http::Router& router);

}  // namespace orbilune::handler
