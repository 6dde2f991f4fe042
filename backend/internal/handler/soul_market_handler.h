#pragma once
// The soul market routes: the persona list with a text search, and the
// install and uninstall acknowledgements of the app's soul market screen.
// They store nothing and need no sign-in.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The three routes, in route-table order; none without the market.
void registerSoulMarketRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
