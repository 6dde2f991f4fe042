#pragma once
// The skill routes at the root of the router: the stored skills merged with
// the in-memory registry, registration, and read, removal, enabling and
// disabling of a stored skill, all through the skill catalog.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The six skill routes over services.skillCatalog; none without it.
void registerSkillRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
