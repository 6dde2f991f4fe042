#pragma once
// The skill version routes: a skill's versions from the in-memory history,
// and a rollback that only acknowledges the request (it changes nothing).

namespace orbilune::platform::http {
class Router;
}

namespace orbilune::handler {

struct Services;

// The two version routes over services.skillVersions; none without it.
void registerSkillVersionRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
