#pragma once
// The skill test routes at the root of the router: model-written cases for
// a registered skill, runs of a caller's cases, the stored report, the
// regression run over the stored cases, and the stored cases. A skill
// exists when the registry holds it; every route but the report asks that
// first.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The five test routes over services.skillTester; none without it. They
// stay loopback-only: a run reaches the registry's tools.
void registerSkillTestRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
