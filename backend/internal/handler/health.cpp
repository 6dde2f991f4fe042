#include "internal/handler/health.h"

#include "pkg/platform/http/ctx.h"

namespace orbilune::handler {

platform::Result<void> Health(platform::http::Ctx& c) { return c.sendJson(200, R"({"status":"ok"})"); }

// Reads nothing and cannot block: it answers on the I/O thread.
void registerHealthRoutes(platform::http::Router& router) { router.add("GET", "/health", Health).runInline(); }

}  // namespace orbilune::handler
