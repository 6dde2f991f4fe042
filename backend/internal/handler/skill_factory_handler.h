#pragma once
// The skill factory routes at the root of the router: a skill written by
// the model from a description (stored and registered only when its review
// passes), the review of a definition a caller sends, the enabled skill
// rows, and the factory's state.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The four factory routes over services.skillFactory; none without it.
void registerSkillFactoryRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
