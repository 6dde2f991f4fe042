#pragma once
// The caller of the workspace API: the bearer token of the Authorization
// header, the path's workspace id, and the check the frame of every route
// under /api/saas/workspaces/:workspaceId/ runs before the handler
// (addWorkspaceRoute, saas_route.h). The check's refusals are returned
// unchanged; answerErrors answers them as {"message": text} (401, 403), and
// a storage failure is the router's 500.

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
enum class Access;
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

// The frame's check of the route's caller against the path's workspace: any
// member for Access::member, a gateway administrator for Access::modelAdmin.
platform::Result<void> admitCaller(const platform::http::Ctx& c, const service::workspace::access::WorkspaceAccess& access,
                                   service::workspace::access::Access need);
// As admitCaller, giving the caller's user id: the account a model call counts against.
platform::Result<std::string> admittedCaller(const platform::http::Ctx& c,
                                             const service::workspace::access::WorkspaceAccess& access,
                                             service::workspace::access::Access need);

}  // namespace orbilune::handler
