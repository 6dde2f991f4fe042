#pragma once
// The skill market routes: a paged search, one market skill, its
// installation and its installation status. A market skill shows as
// installed when a stored skill has its name.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The four market routes over services.market; none without it.
void registerMarketRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
