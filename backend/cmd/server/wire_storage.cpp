#include "cmd/server/wire_phases.h"

#include <optional>

#include "internal/config/agent_templates.h"
#include "internal/config/dev_team_store.h"
#include "internal/service/experience/experience_items.h"
#include "internal/service/experience/experience_lib_service.h"
#include "internal/service/experience/experience_service.h"
#include "internal/service/experience/memory_store.h"
#include "internal/service/experience/task_template_service.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/sealer/secret_sealer.h"

namespace orbilune::server {
namespace {

// The handle's change counter, held weakly: the routes never keep the
// database open.
handler::DataVersion dataVersionOf(const std::weak_ptr<platform::orm::Db>& db) {
  if (db.expired()) return {};
  return [weak = db](const platform::Context& ctx) -> platform::Result<std::optional<uint32_t>> {
    const auto db = weak.lock();
    if (!db) return std::optional<uint32_t>();
    return db->changeCounter(ctx);
  };
}

}  // namespace

StorageSlice wireStorage(const WiringInputs& in) {
  const auto env = wiringEnv(in);
  const std::shared_ptr<const platform::WallClock> wall = env->wall();
  StorageSlice s;
  // Repositories hold no state of their own: one of each over the shared handle.
  s.repositories = repository::makeRepositories(in.database, wall);
  s.database = in.database;
  s.dataVersion = dataVersionOf(s.database);
  in.logger.info().msg("repositories initialized");
  // Shared by reference: the team service and the team routes change this one list.
  s.teams = in.teams ? in.teams : std::make_shared<config::DevTeamStore>();
  s.agentTemplates = in.agentTemplates ? in.agentTemplates : std::make_shared<const config::AgentTemplatesConfig>();
  s.sealer = std::make_shared<const platform::sealer::SecretSealer>();
  return s;
}

ExperienceSlice wireExperience(const WiringInputs& in, const Components& c) {
  const auto env = wiringEnv(in);
  const std::shared_ptr<const platform::WallClock> wall = env->wall();
  ExperienceSlice s;
  // The memory store, the daily evolution and the task templates,
  // all over the database (without one there is nothing to keep).
  if (in.database) {
    s.memory = service::experience::NewMemoryStore(c.repositories.experiences, c.completion);
    in.logger.info().msg("memory store initialized");
    s.experience = std::make_unique<service::experience::ExperienceService>(
        c.repositories.experiences, c.repositories.tasks, c.repositories.skills,
        service::experience::ExperienceServiceOptions{.clock = wall});
    s.experience->StartAutoEvolution(platform::Context::Background());
    in.logger.info().msg("experience service initialized");
    // Nothing is built here: the souls load with their routes.
    in.logger.info().msg("soul market service initialized");
    s.taskTemplates = std::make_shared<service::experience::TaskTemplateService>(c.repositories.taskTemplates);
    if (auto ensured = s.taskTemplates->EnsureBuiltIn(platform::Context::Background()); !ensured) {
      in.logger.warn().err(ensured.error()).msg("failed to ensure built-in templates");
    }
    in.logger.info().msg("task template service initialized");
    // The experience items over the memory store (no store, no
    // /experiences routes).
    if (s.memory) {
      s.experienceItems = std::make_shared<service::experience::ExperienceItems>(s.memory, c.repositories.experiences);
    }
  }
  if (c.repositories.experienceLib) {
    s.experienceLib = std::make_shared<service::experience::ExperienceLibService>(c.repositories.experienceLib);
  }
  return s;
}

}  // namespace orbilune::server
