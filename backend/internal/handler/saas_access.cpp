/*
 * Takes the bearer token and the workspace id out of a request and hands them to WorkspaceAccess,
 * which makes the decision. Nothing is kept between calls: each one reads the header again, and
 * the service's result goes back as it is.
 */
#include "internal/handler/saas_access.h"

#include "internal/service/workspace/access/session_token.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "pkg/platform/http/ctx.h"

namespace orbilune::handler {

namespace http = platform::http;

std::string workspaceIdOf(const http::Ctx& c) { return std::string(c.param("workspaceId")); }

std::string requestToken(const http::Ctx& c) {
  return service::workspace::access::bearerToken(c.header("Authorization"));
}

platform::Result<std::optional<model::User>> currentUser(const http::Ctx& c,
                                                         const service::workspace::access::WorkspaceAccess& access) {
  // No workspace id is passed, so the result tells who the caller is and nothing about which
  // workspace they may enter.
  return access.currentUser(c.context(), requestToken(c));
}

platform::Result<void> admitCaller(const http::Ctx& c, const service::workspace::access::WorkspaceAccess& access,
                                   service::workspace::access::Access need) {
  return access.admit(c.context(), requestToken(c), workspaceIdOf(c), need);
}

platform::Result<std::string> admittedCaller(const http::Ctx& c,
                                             const service::workspace::access::WorkspaceAccess& access,
                                             service::workspace::access::Access need) {
  // Takes the same inputs as admitCaller, so a route that needs the user id can call this alone.
  return access.admittedUser(c.context(), requestToken(c), workspaceIdOf(c), need);
}

}  // namespace orbilune::handler
