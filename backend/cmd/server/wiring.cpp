#include "cmd/server/wiring.h"

#include "internal/service/skill_system.h"

namespace orbilune::server {

Components wireComponents(const std::shared_ptr<platform::orm::Db>& db, const platform::Logger& log) {
  Components c;
  // Repositories hold no state of their own: one of each over the shared handle.
  c.repositories = repository::makeRepositories(db);

  c.skills = service::NewSkillSystem();
  c.skills->SetSelf(c.skills);
  log.info().i64("skills", static_cast<int64_t>(c.skills->List().size())).msg("skill system initialized");
  return c;
}

}  // namespace orbilune::server
