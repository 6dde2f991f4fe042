/*
 * Lists the workspaces of the signed-in user and creates new ones. These paths carry no workspace
 * id, so they do not go through addWorkspaceRoute and its admission step; each handler instead
 * finds its caller first and stops if there is none. The access service identifies the user, and
 * the workspace service then does the work on that user's behalf.
 */
#include "internal/handler/saas_workspaces.h"

#include <memory>
#include <optional>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_workspaces_wire.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/access/workspace_access.h"
#include "internal/service/workspace/access/workspace_service.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
using platform::Result;

namespace {

// The signed-in caller; 500 for a failed lookup, 401 without a session.
Result<model::User> caller(const http::Ctx& c, const service::workspace::access::WorkspaceAccess& access) {
  // Two layers come back: the outer result says whether the lookup worked, the inner one whether
  // it found a user. They must be tested in this order, since the inner one exists only when the
  // outer succeeded.
  auto user = currentUser(c, access);
  if (!user) return platform::fail(failure(user.error()));
  if (!*user) return platform::fail(refuse(401, "authentication required"));
  return std::move(**user);
}

// Both services are dereferenced without a test, so both must be set when it is built.
class SaaSWorkspacesHandler {
 public:
  SaaSWorkspacesHandler(std::shared_ptr<const service::workspace::access::WorkspaceAccess> access,
                        std::shared_ptr<const service::workspace::access::WorkspaceService> workspaces);

  // GET /api/saas/workspaces
  platform::Result<void> ListWorkspaces(platform::http::Ctx& c) const;
  // POST /api/saas/workspaces
  platform::Result<void> CreateWorkspace(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::access::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::access::WorkspaceService> workspaces_;
};

}  // namespace

SaaSWorkspacesHandler::SaaSWorkspacesHandler(
    std::shared_ptr<const service::workspace::access::WorkspaceAccess> access,
    std::shared_ptr<const service::workspace::access::WorkspaceService> workspaces)
    : access_(std::move(access)), workspaces_(std::move(workspaces)) {}

Result<void> SaaSWorkspacesHandler::ListWorkspaces(http::Ctx& c) const {
  auto user = caller(c, *access_);
  // The error from caller is already a finished answer, so it is passed on unchanged rather than
  // through failure.
  if (!user) return platform::fail(user.error());
  // The list is asked for by the id of the session's user; nothing in the request can name another
  // one.
  auto list = workspaces_->listForUser(c.context(), user->ID);
  if (!list) return platform::fail(failure(list.error()));
  return answerDataList(c, 200, *list);
}

Result<void> SaaSWorkspacesHandler::CreateWorkspace(http::Ctx& c) const {
  // Comes before the body is bound, so a request without a session gets 401 even when its body is
  // malformed.
  auto user = caller(c, *access_);
  if (!user) return platform::fail(user.error());
  auto req = bindBody<CreateWorkspaceRequest>(c, "handler.CreateWorkspaceRequest");
  if (!req) return platform::fail(req.error());
  // Neither trimmed nor limited: a name of blanks is a name.
  if (req->Name.empty()) return platform::fail(refuse(400, "name is required"));
  // The service gets the whole user here, where the list needs only the id.
  auto made = workspaces_->create(c.context(), *user, req->Name);
  if (!made) return platform::fail(failure(made.error()));
  return answerDataRecord(c, 201, *made);
}

void registerSaaSWorkspacesRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.workspaces) return;
  const auto h = std::make_shared<const SaaSWorkspacesHandler>(services.workspaceAccess, services.workspaces);
  // Nothing in front of this lambda checks the session, so a handler added in this way has to call
  // caller itself. The captured pointer keeps the handler alive for as long as the route.
  addRoute(router, "GET", "/api/saas/workspaces", [h](http::Ctx& c) { return h->ListWorkspaces(c); })
      .allowRemotePeers();
  addRoute(router, "POST", "/api/saas/workspaces", [h](http::Ctx& c) { return h->CreateWorkspace(c); })
      .allowRemotePeers();
}

}  // namespace orbilune::handler
