#pragma once
// A workspace's publish jobs: listed (?publish_status=, ?review_status=),
// created with their manual publish package, patched, submitted to the
// account's connector once approved, and given metrics reports.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The five publish job routes, reachable by remote peers; none without the
// workspace services.
void registerSaaSPublishJobRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
