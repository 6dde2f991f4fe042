#pragma once
// The video production routes: the skill catalog, the video factory, and the
// video tasks with their stage reviews.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The five routes, reachable by remote peers; none without the workspace
// services.
void registerSaaSVideoRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
