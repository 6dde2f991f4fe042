#pragma once
// A trend turned into work: POST .../trends/:trendId/create-plan (a content
// plan) and .../trends/:trendId/generate-content (a plan, a drafted asset and
// a publish job pending review).

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The two routes, reachable by remote peers; none without the workspace services.
void registerSaaSTrendContentRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
