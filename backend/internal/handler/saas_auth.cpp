/*
 * Answers the account routes by binding the body where there is one, calling the auth service and
 * turning its result into a JSON answer. Register, Login and Me all end in answerSession, so a
 * client reads one shape from the three. DesktopSession and Logout build their own records. The
 * handler keeps only shared pointers to two services and no state of a request, which lets one
 * const instance serve all five routes.
 */
#include "internal/handler/saas_auth.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/route_pools.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_auth_wire.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/access/auth_service.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/http_error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;
using service::workspace::access::AuthResult;

namespace {

// The user passes through SessionUserResponse::of, so of the stored user only id, name and email
// reach the client. The workspace goes out as the model record.
Result<void> answerSession(http::Ctx& c, int status, const AuthResult& r) {
  return answerDataRecord(
      c, status, AuthResponse{.Token = r.token, .User = SessionUserResponse::of(r.user), .Workspace = r.workspace});
}

// Each method returns early with a failed Result instead of writing an error answer itself. Errors
// of the services go through failure() first, while those of bindBody are returned as they are.
class SaaSAuthHandler {
 public:
  SaaSAuthHandler(std::shared_ptr<const service::workspace::access::WorkspaceAccess> access,
                  std::shared_ptr<const service::workspace::access::AuthService> auth);

  // POST /api/saas/auth/register
  platform::Result<void> Register(platform::http::Ctx& c) const;
  // POST /api/saas/auth/login
  platform::Result<void> Login(platform::http::Ctx& c) const;
  // GET /api/saas/auth/me
  platform::Result<void> Me(platform::http::Ctx& c) const;
  // GET /api/saas/auth/desktop-session: only for a caller on this machine
  // that is not a web page (no Origin), since it names the signed-in user
  // without asking for a token; anyone else gets 403 {"message":"Forbidden"}.
  platform::Result<void> DesktopSession(platform::http::Ctx& c) const;
  // POST /api/saas/auth/logout
  platform::Result<void> Logout(platform::http::Ctx& c) const;

 private:
  // Used by Me alone, to find out who is calling.
  std::shared_ptr<const service::workspace::access::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::access::AuthService> auth_;
};

}  // namespace

SaaSAuthHandler::SaaSAuthHandler(std::shared_ptr<const service::workspace::access::WorkspaceAccess> access,
                                 std::shared_ptr<const service::workspace::access::AuthService> auth)
    : access_(std::move(access)), auth_(std::move(auth)) {}

Result<void> SaaSAuthHandler::Register(http::Ctx& c) const {
  auto req = bindBody<RegisterRequest>(c, "handler.RegisterRequest");
  if (!req) return platform::fail(req.error());
  // The strings are moved out of the request, so req must not be read after this call.
  auto made = auth_->Register(c.context(), {.name = std::move(req->Name),
                                            .email = std::move(req->Email),
                                            .password = std::move(req->Password),
                                            .workspaceName = std::move(req->WorkspaceName)});
  if (!made) return platform::fail(failure(made.error()));
  // The service's official flag picks the status: 200 when it is set, 201 otherwise. The body has
  // the same form in both cases.
  return answerSession(c, made->official ? 200 : 201, *made);
}

Result<void> SaaSAuthHandler::Login(http::Ctx& c) const {
  auto req = bindBody<LoginRequest>(c, "handler.LoginRequest");
  if (!req) return platform::fail(req.error());
  // The caller's address goes to the service together with the credentials.
  auto session = auth_->Login(c.context(), req->Email, req->Password, c.remoteAddr());
  if (!session) return platform::fail(failure(session.error()));
  return answerSession(c, 200, *session);
}

Result<void> SaaSAuthHandler::Me(http::Ctx& c) const {
  // Two layers have to be opened in this order: the Result, which fails when the lookup itself
  // went wrong, and the user inside it, which is empty when nobody is signed in. The second case
  // is a 401 and not a lookup failure; only after both checks may **user be read.
  auto user = currentUser(c, *access_);
  if (!user) return platform::fail(failure(user.error()));
  if (!*user) return platform::fail(refuse(401, "authentication required"));
  auto me = auth_->Me(c.context(), **user);
  if (!me) return platform::fail(failure(me.error()));
  return answerSession(c, 200, *me);
}

Result<void> SaaSAuthHandler::DesktopSession(http::Ctx& c) const {
  // The route never declares remote peers; this holds even if one day it did.
  if (!c.isLoopback() || c.header("Origin")) return platform::fail(http::httpError(403, "Forbidden"));
  auto state = auth_->DesktopSession(c.context());
  if (!state) return platform::fail(failure(state.error()));
  // Only the workspace and the subscription are moved out of state; the lines below still read its
  // other members.
  DesktopSessionResponse out{.LoggedIn = state->loggedIn,
                             .ExpiresAt = state->expiresAt,
                             .Workspace = std::move(state->workspace),
                             .Subscription = std::move(state->subscription)};
  if (state->user) out.User = SessionUserResponse::of(*state->user);
  // The time is copied only under this flag. With localServer false the answer has no local_server
  // key at all, even if detectedAt holds a value.
  if (state->localServer) out.LocalServer = LocalServerStatus{.Status = "online", .DetectedAt = state->detectedAt};
  return answerDataRecord(c, 200, out);
}

Result<void> SaaSAuthHandler::Logout(http::Ctx& c) const {
  // Nothing from this call enters the answer, and no signed-in user is asked for first, unlike in
  // Me.
  auth_->Logout(c.context(), requestToken(c));
  return answerDataRecord(c, 200, LogoutResponse{});
}

void registerSaaSAuthRoutes(http::Router& router, const Services& services) {
  // The handler uses both pointers without checking them again, so with either one null no route
  // is added.
  if (!services.workspaceAccess || !services.auth) return;
  // Each lambda below holds a copy of this pointer, which keeps the handler alive for as long as
  // its routes exist.
  const auto h = std::make_shared<const SaaSAuthHandler>(services.workspaceAccess, services.auth);
  onAccountPool(addRoute(router, "POST", "/api/saas/auth/register", [h](http::Ctx& c) { return h->Register(c); }))
      .allowRemotePeers();
  onAccountPool(addRoute(router, "POST", "/api/saas/auth/login", [h](http::Ctx& c) { return h->Login(c); }))
      .allowRemotePeers();
  addRoute(router, "GET", "/api/saas/auth/me", [h](http::Ctx& c) { return h->Me(c); }).allowRemotePeers();
  // Leaving out allowRemotePeers() is deliberate here; adding it to match the neighbours would
  // leave only the check inside the handler.
  addRoute(router, "GET", "/api/saas/auth/desktop-session", [h](http::Ctx& c) { return h->DesktopSession(c); });
  addRoute(router, "POST", "/api/saas/auth/logout", [h](http::Ctx& c) { return h->Logout(c); })
      .allowRemotePeers();
}

}  // namespace orbilune::handler
