#pragma once
// What every workspace route does first: read the caller's bearer token and
// the path's workspace id, and run the workspace service's access check.
// The checks' refusals are returned unchanged; the server's error handler
// answers them as {"message": text} (401, 403), a storage failure as 500.
//
//   Result<void> SaaSWidgetHandler::ListWidgets(http::Ctx& c) const {
//     if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
//     ...
//   }

#include <optional>
#include <string>
#include <string_view>

#include "internal/model/user.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
}
namespace orbilune::service::workspace::access {
class WorkspaceAccess;
}

namespace orbilune::handler {

// The path parameter :workspaceId, as sent (untrimmed).
std::string workspaceIdOf(const platform::http::Ctx& c);

// The bearer token of the request's Authorization header; empty for none.
// Never log it.
std::string requestToken(const platform::http::Ctx& c);

// The signed-in caller, for the routes that take no workspace (the session
// and workspace-list routes); none without a valid session.
platform::Result<std::optional<model::User>> currentUser(const platform::http::Ctx& c,
                                                         const service::workspace::access::WorkspaceAccess& access);

// Any member of the path's workspace passes.
platform::Result<void> requireWorkspaceAccess(const platform::http::Ctx& c,
                                              const service::workspace::access::WorkspaceAccess& access);

// Only the model gateway's administrators (owner, admin, model_admin) pass.
platform::Result<void> requireWorkspaceModelAdmin(const platform::http::Ctx& c,
                                                  const service::workspace::access::WorkspaceAccess& access);

}  // namespace orbilune::handler
