#pragma once
// The frame of the routes under /api/saas/workspaces/:workspaceId/: each
// route declares what it asks of its caller (Access::member or
// Access::modelAdmin), and the frame checks the bearer token against the
// path's workspace before the handler runs (one statement); a model route
// is also held to the workspace's share of model calls.

#include <memory>
#include <string>
#include <string_view>

#include "internal/handler/answer.h"
#include "internal/handler/route_pools.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "internal/service/workspace/model/model_call_slots.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

using service::workspace::access::Access;

// Adds method /api/saas/workspaces/:workspaceId/<rest>, reachable by remote
// peers: the caller is admitted as need says, then h's call answers.
// services.workspaceAccess must be set (the register functions check).
template <class H>
platform::http::Route& addWorkspaceRoute(platform::http::Router& router, const Services& services,
                                         const std::shared_ptr<const H>& h, Access need, std::string_view method,
                                         std::string_view rest,
                                         platform::Result<void> (H::*call)(platform::http::Ctx&) const) {
  const std::shared_ptr<const service::workspace::access::WorkspaceAccess> access = services.workspaceAccess;
  return addRoute(router, method, "/api/saas/workspaces/:workspaceId/" + std::string(rest),
                  [h, call, access, need](platform::http::Ctx& c) -> platform::Result<void> {
                    if (auto ok = admitCaller(c, *access, need); !ok) return ok;
                    return ((*h).*call)(c);
                  })
      .allowRemotePeers();
}

// Adds a workspace route whose call waits on a model: it runs on the
// outbound pool, and a workspace holds at most its share of such calls
// (ModelCallSlots) at once; past it, the busy answer. The caller is
// admitted first, so no one outside the workspace can take its places.
template <class H>
void addModelRoute(platform::http::Router& router, const Services& services, const std::shared_ptr<const H>& h,
                   Access need, std::string_view method, std::string_view rest,
                   platform::Result<void> (H::*call)(platform::http::Ctx&) const) {
  const std::shared_ptr<const service::workspace::access::WorkspaceAccess> access = services.workspaceAccess;
  const std::shared_ptr<service::workspace::model::ModelCallSlots> slots = services.modelCallSlots;
  auto& route = addRoute(router, method, "/api/saas/workspaces/:workspaceId/" + std::string(rest),
                         [h, call, access, slots, need](platform::http::Ctx& c) -> platform::Result<void> {
                           if (auto ok = admitCaller(c, *access, need); !ok) return ok;
                           if (!slots) return ((*h).*call)(c);
                           auto slot = slots->take(workspaceIdOf(c));
                           if (!slot) return platform::fail(busy(c));
                           return ((*h).*call)(c);
                         });
  callsOutward(route).allowRemotePeers();
}

}  // namespace orbilune::handler
