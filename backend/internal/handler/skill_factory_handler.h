#pragma once
// The skill factory routes at the root of the router: a skill written by
// the model from a description (stored and registered only when its review
// passes), the review of a definition a caller sends, the enabled skill
// rows, and the factory's state.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::skill {
class SkillFactory;
}

namespace orbilune::handler {

struct Services;

class SkillFactoryHandler {
 public:
  explicit SkillFactoryHandler(std::shared_ptr<const service::skill::SkillFactory> factory);

  // POST /skill-factory/generate
  platform::Result<void> GenerateSkill(platform::http::Ctx& c) const;
  // POST /skill-factory/review/:id
  platform::Result<void> ReviewSkill(platform::http::Ctx& c) const;
  // GET /skill-factory/skills
  platform::Result<void> ListGeneratedSkills(platform::http::Ctx& c) const;
  // GET /skill-factory/status
  platform::Result<void> GetSkillFactoryStatus(platform::http::Ctx& c) const;

 private:
  const std::shared_ptr<const service::skill::SkillFactory> factory_;
};

// The four factory routes over services.skillFactory; none without it.
void registerSkillFactoryRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
