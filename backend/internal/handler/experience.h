#pragma once
// The experience item routes at the root: /experiences (table
// experience_items), listing, text search, the relevance query for a task,
// and single items.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

void registerExperienceRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
