#pragma once
// The skill version routes: a skill's versions from the in-memory history,
// and a rollback that only acknowledges the request (it changes nothing).

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::skill {
class SkillVersions;
}

namespace orbilune::handler {

struct Services;

class SkillVersionHandler {
 public:
  explicit SkillVersionHandler(std::shared_ptr<const service::skill::SkillVersions> versions);

  // GET /skills/:id/versions
  platform::Result<void> ListVersions(platform::http::Ctx& c) const;
  // POST /skills/:id/rollback
  platform::Result<void> Rollback(platform::http::Ctx& c) const;

 private:
  const std::shared_ptr<const service::skill::SkillVersions> versions_;
};

// The two version routes over services.skillVersions; none without it.
void registerSkillVersionRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
