#include "cmd/server/wiring.h"

#include "internal/service/skill_system.h"

namespace orbilune::server {

Components wireComponents(const WiringInputs& in) {
  Components c;
  // Repositories hold no state of their own: one of each over the shared handle.
  c.repositories = repository::makeRepositories(in.database);

  c.skills = service::NewSkillSystem();
  c.skills->SetSelf(c.skills);
  in.logger.info().i64("skills", static_cast<int64_t>(c.skills->List().size())).msg("skill system initialized");
  return c;
}

}  // namespace orbilune::server
