#pragma once
// The account routes of the workspace API: sign-up, sign-in, the current
// session, the desktop session and sign-out. They take no workspace and
// answer their failures as {"error": text} themselves.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The five routes; all but desktop-session reachable by remote peers. None
// without the workspace services.
void registerSaaSAuthRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
