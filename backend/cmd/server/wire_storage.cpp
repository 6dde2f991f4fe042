#include "cmd/server/wiring.h"
#include "cmd/server/wire_phases.h"

#include "cmd/server/builtin_skill_rows.h"
#include "cmd/server/provider_slot.h"
#include "internal/agent/agent_registry.h"
#include "internal/agent/code_executor.h"
#include "internal/agent/local_adapter.h"
#include "internal/agent/workspace_dir.h"
#include "internal/agent/scheduler.h"
#include "internal/agent/skill_executor.h"
#include "internal/collaboration/orchestrator.h"
#include "internal/collaboration/report_layer.h"
#include "internal/collaboration/think_layer.h"
#include "internal/collaboration/verify_layer.h"
#include "internal/config/agent_templates.h"
#include "internal/collaboration/room_dialogue.h"
#include "internal/collaboration/room_frame_router.h"
#include "internal/config/dev_team_store.h"
#include "internal/handler/directories.h"
#include "internal/service/agency_agents_import.h"
#include "internal/service/artifact/artifact_service.h"
#include "internal/service/agents/agent_service.h"
#include "internal/service/skill/call_root.h"
#include "internal/service/settings/coordinator_persona.h"
#include "internal/service/settings/llm_settings_service.h"
#include "internal/service/complete_adapter.h"
#include "internal/service/devteam/dev_team_service.h"
#include "internal/service/experience/experience_service.h"
#include "internal/service/skill/market_installer.h"
#include "internal/service/experience/memory_store.h"
#include "internal/service/skill/openclaw_skill_loader.h"
#include "internal/service/skill/skill_audit_service.h"
#include "internal/service/skill/skill_critic.h"
#include "internal/service/skill/skill_generator.h"
#include "internal/service/skill/skill_resolver.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/skill_tester.h"
#include "internal/service/task/task_queue.h"
#include "internal/service/experience/task_template_service.h"
#include "internal/service/workflow/workflow_service.h"
#include "internal/service/skill/tools/child_environment.h"
#include "internal/service/skill/tools/db_query_tool.h"
#include "pkg/market/clawhub_client.h"
#include "pkg/websocket/server.h"

namespace orbilune::server {

void wireStorage(const WiringInputs& in, Components& c) {
  const auto env = wiringEnv(in);
  const std::shared_ptr<const platform::WallClock> wall = env->wall();
  // Repositories hold no state of their own: one of each over the shared handle.
  c.repositories = repository::makeRepositories(in.database, wall);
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
    c.taskTemplates = service::experience::NewTaskTemplateService(c.repositories.taskTemplates);
    if (auto ensured = c.taskTemplates->EnsureBuiltIn(platform::Context::Background()); !ensured) {
      in.logger.warn().err(ensured.error()).msg("failed to ensure built-in templates");
    }
    in.logger.info().msg("task template service initialized");
  }
}

}  // namespace orbilune::server
