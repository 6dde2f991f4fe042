#include "cmd/server/wire_phases.h"

#include "cmd/server/builtin_skill_rows.h"
#include "cmd/server/provider_slot.h"
#include "internal/agent/workspace_dir.h"
#include "internal/config/dev_team_store.h"
#include "internal/service/completion/complete_adapter.h"
#include "internal/service/skill/openclaw_skill_loader.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tools/child_environment.h"
#include "internal/service/skill/tools/db_query_tool.h"
#include "pkg/llm/live_settings.h"
#include "pkg/llm/shared_llm_config.h"
#include "pkg/platform/process/process.h"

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

// The server's model and sandbox as the settings will change them; without
// a provider the configured llm block is still the one whose variables the
// tools' children never see.
std::shared_ptr<llm::LiveSettings> liveSettings(const WiringInputs& in) {
  std::shared_ptr<const llm::SharedLLMConfig> block =
      in.provider ? in.provider->llmConfig : std::make_shared<const llm::SharedLLMConfig>(in.config.llm);
  return std::make_shared<llm::LiveSettings>(
      std::move(block),
      llm::LiveSettings::Model{.provider = in.provider ? in.provider->provider : nullptr,
                               .defaultModel = in.config.llm.default_model,
                               .hasKey = in.provider && providerHasKey(*in.provider)},
      in.config.sandbox.workspace_dir);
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

// The one query tool, on a handle of its own over the database file: its
// connections refuse the guarded tables, which the shared pool's cannot.
std::shared_ptr<service::skill::tools::DbQueryTool> dbQueryTool(const WiringInputs& in) {
  if (!in.database) return nullptr;
  auto tool = service::skill::tools::NewDbQueryTool(in.database->path());
  if (!tool) {
    in.logger.warn().err(tool.error()).msg("db_query tool not initialized");
    return nullptr;
  }
  return *tool;
}

}  // namespace

SkillSlice wireSkills(const WiringInputs& in, const Components& c) {
  const auto env = wiringEnv(in);
  const auto dbQuery = dbQueryTool(in);
  SkillSlice s;
  s.live = liveSettings(in);
  s.children = service::skill::tools::ChildEnvironment(env, platform::process::systemRunner(), s.live);
  s.skills = service::skill::NewSkillSystem(
      {.env = env,
       .logger = in.logger,
       .allowedRoots = skillCallRoots(in.config, c.teams, env),
       .dbQuery = dbQuery,
       .skillsDirectory = in.config.skills.directory,
       .children = s.children});
  in.logger.info().i64("skills", static_cast<int64_t>(s.skills->List().size())).msg("skill system initialized");
  if (dbQuery) in.logger.info().msg("db_query tool initialized");
  loadSkillFolders(s.skills, in);
  // A row for each built-in skill the database lacks.
  if (in.database) ensureBuiltinSkillRows(*s.skills, *c.repositories.skills, in.logger);

  s.llm = in.provider;
  if (in.provider) {
    // The default model the provider was made with: a later settings edit
    // must not pair a new model name with the old provider.
    s.completion =
        std::make_shared<service::completion::llmCompleteAdapter>(in.provider->provider, in.provider->defaultModel);
  }
  return s;
}

}  // namespace orbilune::server
