#pragma once
// A workspace's platform accounts: listed (?platform=, ?account_group=,
// ?auth_status=), created and patched as a record family. The record is
// bookkeeping kept by hand; no route reaches a platform or stores a
// credential.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The three account routes, reachable by remote peers; none without the
// workspace services.
void registerSaaSPlatformAccountRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
