#include "cmd/server/wire_phases.h"

#include "internal/config/agent_templates.h"
#include "internal/config/dev_team_store.h"
#include "internal/service/experience/experience_service.h"
#include "internal/service/experience/memory_store.h"
#include "internal/service/experience/task_template_service.h"

namespace orbilune::server {

void wireStorage(const WiringInputs& in, Components& c) {
  const auto env = wiringEnv(in);
  const std::shared_ptr<const platform::WallClock> wall = env->wall();
  // Repositories hold no state of their own: one of each over the shared handle.
  c.repositories = repository::makeRepositories(in.database, wall);
  c.database = in.database;
  in.logger.info().msg("repositories initialized");
  // Shared by reference: the team service and the team routes change this one list.
  c.teams = in.teams ? in.teams : std::make_shared<config::DevTeamStore>();
  c.agentTemplates = in.agentTemplates ? in.agentTemplates : std::make_shared<const config::AgentTemplatesConfig>();
}

void wireExperience(const WiringInputs& in, Components& c) {
  const auto env = wiringEnv(in);
  const std::shared_ptr<const platform::WallClock> wall = env->wall();
  // The memory store, the daily evolution and the task templates,
  // all over the database (without one there is nothing to keep).
  if (in.database) {
    c.memory = service::experience::NewMemoryStore(c.repositories.experiences, c.completion);
    in.logger.info().msg("memory store initialized");
    c.experience =
        service::experience::NewExperienceService(c.repositories.experiences, c.repositories.tasks, c.repositories.skills,
                                      {.clock = wall});
    c.experience->StartAutoEvolution(platform::Context::Background());
    in.logger.info().msg("experience service initialized");
    // Nothing is built here: the souls load with their routes.
    in.logger.info().msg("soul market service initialized");
    c.taskTemplates = std::make_shared<service::experience::TaskTemplateService>(c.repositories.taskTemplates);
    if (auto ensured = c.taskTemplates->EnsureBuiltIn(platform::Context::Background()); !ensured) {
      in.logger.warn().err(ensured.error()).msg("failed to ensure built-in templates");
    }
    in.logger.info().msg("task template service initialized");
  }
}

}  // namespace orbilune::server
