#pragma once
// The skill routes at the root of the router: the stored skills merged with
// the in-memory registry, registration, and read, removal, enabling and
// disabling of a stored skill, all through the skill catalog.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::skill {
class SkillCatalog;
}

namespace orbilune::handler {

struct Services;

class SkillHandler {
 public:
  explicit SkillHandler(std::shared_ptr<const service::skill::SkillCatalog> skills);

  // GET /skills
  platform::Result<void> ListSkills(platform::http::Ctx& c) const;
  // POST /skills
  platform::Result<void> RegisterSkill(platform::http::Ctx& c) const;
  // GET /skills/:id
  platform::Result<void> GetSkill(platform::http::Ctx& c) const;
  // DELETE /skills/:id
  platform::Result<void> UnregisterSkill(platform::http::Ctx& c) const;
  // POST /skills/:id/enable
  platform::Result<void> EnableSkill(platform::http::Ctx& c) const;
  // POST /skills/:id/disable
  platform::Result<void> DisableSkill(platform::http::Ctx& c) const;

 private:
  platform::Result<void> setEnabled(platform::http::Ctx& c, bool enabled) const;

  const std::shared_ptr<const service::skill::SkillCatalog> skills_;
};

// The six skill routes over services.skillCatalog; none without it.
void registerSkillRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
