#pragma once
// The workspace trend routes: the hand-entry list, create and patch, the
// heat distribution and the trend console. Any member of the workspace may
// use them.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The list and create routes; the distribution, console and patch routes
// (two calls: the refresh sits between them in the route table's order).
// All reachable by remote peers; none without the workspace services.
void registerSaaSTrendRoutes(platform::http::Router& router, const Services& services);
void registerSaaSTrendViewRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
