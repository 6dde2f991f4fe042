#pragma once
// The account routes of the workspace API: sign-up, sign-in, the current
// session, the desktop session and sign-out. They take no workspace and
// answer their failures as {"error": text} themselves.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class AuthService;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSAuthHandler {
 public:
  SaaSAuthHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                  std::shared_ptr<const service::workspace::AuthService> auth);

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
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::AuthService> auth_;
};

// The five routes; all but desktop-session reachable by remote peers. None
// without the workspace services.
void registerSaaSAuthRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
