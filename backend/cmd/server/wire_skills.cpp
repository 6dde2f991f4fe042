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
namespace {

// SKILL.md folders of the configured directory, after the built-ins, so a
// folder may replace one of them.
void loadSkillFolders(const std::shared_ptr<service::skill::SkillSystem>& skills, const WiringInputs& in) {
  const auto& cfg = in.config.skills;
  if (!cfg.auto_load || cfg.directory.empty()) return;
  auto loaded = service::skill::NewOpenClawSkillLoader(skills, in.logger).LoadFromDirectory(cfg.directory);
  if (!loaded) {
    in.logger.warn().err(loaded.error()).str("dir", cfg.directory).msg("failed to load OpenClaw skills");
  } else if (*loaded > 0) {
    in.logger.info().i64("count", *loaded).str("dir", cfg.directory).msg("loaded OpenClaw skills");
  }
}

// Children of the code and shell tools never see the variables the live
// llm block names for its key and base URL.
void withholdLLMVariables(const WiringInputs& in) {
  if (in.provider && in.provider->llmConfig) {
    service::skill::tools::setLLMSettingsSource([live = in.provider->llmConfig] {
      const llm::LLMConfig now = live->snapshot();
      return std::vector<std::string>{now.api_key, now.base_url};
    });
    return;
  }
  service::skill::tools::setLLMSettingsSource(
      [fixed = std::vector<std::string>{in.config.llm.api_key, in.config.llm.base_url}] { return fixed; });
}

// Where a skill call's root may lie beyond the default workspace and the
// writer's base: the collaboration sandbox, the code executors' workspace
// (a run without a sandbox works there) and each team's sandbox as the
// team list holds it now.
service::skill::AllowedRootSource skillCallRoots(const config::Config& cfg, std::shared_ptr<config::DevTeamStore> teams,
                                                 std::shared_ptr<const platform::Env> env) {
  return [sandbox = cfg.sandbox.workspace_dir, teams = std::move(teams), env = std::move(env)] {
    std::vector<std::filesystem::path> roots{sandbox, agent::getWorkspaceDir(*env)};
    for (const auto& team : teams->snapshot().Teams) roots.emplace_back(team.SandboxDir);
    return roots;
  };
}

}  // namespace

void wireSkills(const WiringInputs& in, Components& c) {
  const auto env = wiringEnv(in);
  withholdLLMVariables(in);
  c.skills = service::skill::NewSkillSystem(env);
  c.skills->SetLogger(in.logger);
  c.skills->SetAllowedRoots(skillCallRoots(in.config, c.teams, env));
  in.logger.info().i64("skills", static_cast<int64_t>(c.skills->List().size())).msg("skill system initialized");
  // The one query tool, on the repositories' own pool.
  if (in.database) {
    c.skills->SetDbQueryTool(service::skill::tools::NewDbQueryTool(in.database));
    in.logger.info().msg("db_query tool initialized");
  }
  loadSkillFolders(c.skills, in);
  // A row for each built-in skill the database lacks.
  if (in.database) ensureBuiltinSkillRows(*c.skills, *c.repositories.skills, in.logger);

  c.llm = in.provider;
  if (in.provider) {
    // The default model the provider was made with: a later settings edit
    // must not pair a new model name with the old provider.
    c.completion = std::make_shared<service::llmCompleteAdapter>(in.provider->provider, in.provider->defaultModel);
  }
}

}  // namespace orbilune::server
