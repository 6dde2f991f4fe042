#pragma once
// The experience library routes under /api: /api/experiences (table
// experience_lib), one entry per lesson.

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

void registerExperienceLibRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
