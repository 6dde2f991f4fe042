#pragma once
// Small pieces the workspace route handlers share: a route under
// /api/saas/workspaces/:workspaceId/ bound to a handler method, and the
// answer to a failed model call.

#include <memory>
#include <string>
#include <string_view>

#include "internal/handler/answer.h"
#include "internal/service/workspace/workspace_llm.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

// Adds method /api/saas/workspaces/:workspaceId/<rest>, answered by h's call
// and reachable by remote peers.
template <class H>
void addWorkspaceRoute(platform::http::Router& router, const std::shared_ptr<const H>& h, std::string_view method,
                       std::string_view rest, platform::Result<void> (H::*call)(platform::http::Ctx&) const) {
  addRoute(router, method, "/api/saas/workspaces/:workspaceId/" + std::string(rest),
           [h, call](platform::http::Ctx& c) { return ((*h).*call)(c); })
      .allowRemotePeers();
}

// No model for the workspace answers 503 with the route's own text; any
// other failure 500 with its text.
inline platform::Error generationFailure(const platform::Error& err, std::string_view notConfigured) {
  if (service::workspace::isLLMNotConfigured(err)) return refuse(503, std::string(notConfigured));
  return refuse(500, err.message());
}

}  // namespace orbilune::handler
