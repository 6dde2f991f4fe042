#include "cmd/server/wiring.h"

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
#include "internal/service/devteam/team_members.h"
#include "internal/service/experience/experience_items.h"
#include "internal/service/experience/experience_lib_service.h"
#include "internal/service/experience/experience_service.h"
#include "internal/service/skill/market_installer.h"
#include "internal/service/skill/market_service.h"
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
service::skill::AllowedRootSource skillCallRoots(const config::Config& cfg,
                                                 std::shared_ptr<config::DevTeamStore> teams) {
  return [sandbox = cfg.sandbox.workspace_dir, teams = std::move(teams)] {
    std::vector<std::filesystem::path> roots{sandbox, agent::getWorkspaceDir()};
    for (const auto& team : teams->snapshot().Teams) roots.emplace_back(team.SandboxDir);
    return roots;
  };
}

// Every member of every team, in file order, registered as online. The
// registry replaces the project list from project_agents, so the team's id
// is not kept as one.
void registerTeamMembers(agent::AgentRegistry& registry, const config::DevTeamStore& teams,
                         const platform::Logger& log) {
  const auto snapshot = teams.snapshot();
  for (const auto& team : snapshot.Teams) {
    for (const auto& m : team.Members) {
      auto r = registry.Register(platform::Context::Background(),
                                 agent::AgentInfo{.ID = m.ID,
                                                  .Name = m.Name,
                                                  .RoleDescription = m.Duty,
                                                  .Status = std::string(agent::kStatusOnline),
                                                  .MaxLoad = static_cast<int>(m.MaxLoad),
                                                  .Skills = m.Skills,
                                                  .ProjectIDs = {team.ID}});
      if (!r) {
        log.warn().err(r.error()).str("agent_id", m.ID).msg("failed to register dev team member");
      } else {
        log.debug().str("agent_id", m.ID).str("team", team.ID).msg("dev team member registered");
      }
    }
  }
}

// The runs' broadcaster: the hub owns the dialogue that owns the
// orchestrator, so the orchestrator holds the hub weakly. A gone hub drops
// the frame.
class HubBroadcaster final : public websocket::Broadcaster {
 public:
  explicit HubBroadcaster(std::weak_ptr<websocket::Server> hub) : hub_(std::move(hub)) {}
  platform::Result<void> BroadcastToRoom(std::string_view room, std::string frame) override {
    if (auto hub = hub_.lock()) return hub->BroadcastToRoom(room, std::move(frame));
    return {};
  }
  platform::Result<void> BroadcastFrame(std::string_view room, const websocket::WSMessage& frame) override {
    if (auto hub = hub_.lock()) return hub->BroadcastFrame(room, frame);
    return {};
  }

 private:
  const std::weak_ptr<websocket::Server> hub_;
};

// Task frames into the scheduler's intake.
class SchedulerTaskFrames final : public collaboration::TaskFrameSink {
 public:
  explicit SchedulerTaskFrames(std::shared_ptr<agent::Scheduler> scheduler) : scheduler_(std::move(scheduler)) {}
  void OnTaskFrame(const platform::Context&, const std::string& clientId, const websocket::WSMessage& frame) override {
    scheduler_->routeTaskToScheduler(clientId, frame);
  }

 private:
  const std::shared_ptr<agent::Scheduler> scheduler_;
};

// A settings change rebuilds the provider and hands it to the hub's room
// dialogue; the start-up provider stays with every other holder.
std::shared_ptr<service::settings::LLMSettingsService> makeLLMSettings(const WiringInputs& in, const Components& c) {
  if (!in.provider) return nullptr;
  auto h = std::make_shared<service::settings::LLMSettingsService>(
      in.provider->llmConfig, in.provider->factory,
      service::settings::LLMSettingsService::Options{.logger = in.logger, .sealer = nullptr, .endpoints = (in.env ? in.env : platform::processEnv())->endpoints()});
  h->SetSandboxDir(in.config.sandbox.workspace_dir);
  h->SetWSServer([dialogue = std::weak_ptr(c.dialogue)](std::shared_ptr<llm::LLMProvider> provider,
                                                         const std::string& defaultModel) {
    if (auto d = dialogue.lock()) d->RefreshLLMProvider(std::move(provider), defaultModel);
  });
  h->SetConfigFilePath(in.configPath);
  // The workspace API takes its SetSandboxDir and provider hand-over
  // through SetSandboxDirChangeHook and SetProviderChangeHook once it is built.
  return h;
}

}  // namespace

Components wireComponents(const WiringInputs& in) {
  Components c;
  // Repositories hold no state of their own: one of each over the shared handle.
  const auto& env = in.env ? in.env : platform::processEnv();
  const std::shared_ptr<const platform::WallClock> wall = env->wall();
  c.repositories = repository::makeRepositories(in.database, wall);
  in.logger.info().msg("repositories initialized");
  // Shared by reference: the team service and the team routes change this one list.
  c.teams = in.teams ? in.teams : std::make_shared<config::DevTeamStore>();
  c.agentTemplates = in.agentTemplates ? in.agentTemplates : std::make_shared<const config::AgentTemplatesConfig>();

  withholdLLMVariables(in);
  c.skills = service::skill::NewSkillSystem(env);
  c.skills->SetSelf(c.skills);
  c.skills->SetLogger(in.logger);
  c.skills->SetAllowedRoots(skillCallRoots(in.config, c.teams));
  in.logger.info().i64("skills", static_cast<int64_t>(c.skills->List().size())).msg("skill system initialized");
  // The one query tool, on the repositories' own pool.
  if (in.database) {
    c.skills->SetDbQueryTool(service::skill::tools::NewDbQueryTool(in.database));
    in.logger.info().msg("db_query tool initialized");
  }
  loadSkillFolders(c.skills, in);
  // Step 10: a row for each built-in skill the database lacks.
  if (in.database) ensureBuiltinSkillRows(*c.skills, *c.repositories.skills, in.logger);

  c.llm = in.provider;
  if (in.provider) {
    // The default model the provider was made with: a later settings edit
    // must not pair a new model name with the old provider.
    c.completion = std::make_shared<service::llmCompleteAdapter>(in.provider->provider, in.provider->defaultModel);
  }

  // Step 11: the memory store, the daily evolution and the task templates,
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

  // The one task queue, with no completion callback; the scheduler claims
  // through it. Its time-out scanner is not started.
  c.taskQueue = std::make_shared<service::task::TaskQueue>(c.repositories.tasks, in.config.task,
                                                           service::task::TaskCallback{}, in.logger);
  in.logger.info().msg("task queue bridge initialized");

  // Step 12: the agent registry, from the agents table and the dev teams.
  // Both it and the skill executor live on the database.
  if (in.database) {
    c.agents = agent::NewAgentRegistry({.db = in.database,
                                        .agents = c.repositories.agents,
                                        .agentSkills = c.repositories.agentSkills,
                                        .projectAgents = c.repositories.projectAgents,
                                        .clock = wall});
    if (auto r = c.agents->RefreshFromDB(platform::Context::Background()); !r) {
      in.logger.warn().err(r.error()).msg("failed to refresh registry from DB");
    }
    in.logger.info().msg("agent registry started");
    registerTeamMembers(*c.agents, *c.teams, in.logger);
  }

  // Step 13: the scheduler over the registry and the task queue, its
  // dispatch loop running until shutdown cancels it. No runtime is
  // registered, so its dispatches claim nothing.
  if (c.agents) {
    c.scheduler = agent::NewScheduler({.registry = c.agents,
                                       .taskRepo = c.repositories.tasks,
                                       .taskQ = c.taskQueue,
                                       .llmProvider = in.provider ? in.provider->provider : nullptr,
                                       .logger = in.logger});
    auto [schedulerCtx, cancelScheduler] = platform::WithCancel(platform::Context::Background());
    c.scheduler->Start(schedulerCtx);
    c.cancelScheduler = std::move(cancelScheduler);
    in.logger.info().msg("scheduler started");
  }

  // Step 14: the hub, its loop running from here on, with the room dialogue
  // over the provider and llm.default_model.
  c.hub = websocket::Server::NewServer(
      {.allowedOrigins = in.config.server.allowed_origins, .logger = in.logger, .clock = wall});
  c.dialogue = std::make_shared<collaboration::RoomDialogue>(collaboration::RoomDialogueOptions{
      .broadcaster = c.hub,
      .history = c.hub,
      .provider = in.provider ? in.provider->provider : nullptr,
      .defaultModel = in.config.llm.default_model,
      .logger = in.logger,
      .clock = wall});
  // Task frames reach the scheduler only when there is one.
  c.hub->SetFrameHandler(std::make_shared<collaboration::RoomFrameRouter>(
      c.dialogue, c.scheduler ? std::make_shared<SchedulerTaskFrames>(c.scheduler) : nullptr));
  in.logger.info().msg("websocket server initialized");

  // The skill executor for the agent "system": every enabled skill, by name.
  if (in.database) {
    c.skillExecutor = agent::NewSkillExecutor(in.database, "system", c.skills, in.logger);
    if (auto r = c.skillExecutor->LoadEnabledSkills(platform::Context::Background()); !r) {
      in.logger.warn().err(r.error()).msg("failed to load skills for collaboration pipeline");
    }
  }

  // Step 15, first the agent service, then the agency import.
  const auto& repos = c.repositories;
  c.agentService = std::make_shared<service::agents::AgentService>(
      service::agents::AgentRepositories{.agents = repos.agents,
                                         .agentSkills = repos.agentSkills,
                                         .skills = repos.skills,
                                         .projectAgents = repos.projectAgents},
      c.agentTemplates);
  c.agencyImport =
      std::make_shared<service::AgencyAgentsImporter>(repos.agents, repos.agentSkills, repos.skills, c.teams);
  // The artifacts read the one team list for the team sandboxes.
  c.artifacts = std::make_shared<service::artifact::ArtifactService>(
      c.repositories.artifacts, c.repositories.projectAgents, c.teams, [] { return handler::getArtifactBaseDir(); });

  // One market client, shared by the market routes, the installer and the
  // orchestrator's skill search.
  c.market = market::NewClawHubClient(in.config.market.clawhub_url, env->endpoints());
  c.marketInstaller = service::skill::NewMarketInstaller(c.market, c.repositories.skills, c.skills);

  // Then the audit reader and the tester, ahead of the skill factory.
  c.skillAudit = std::make_shared<service::skill::SkillAuditService>(c.repositories.skillAudits, wall);
  std::shared_ptr<service::LLMProvider> testerCompletion;
  if (in.provider) {
    testerCompletion = std::make_shared<service::llmCompleteAdapter>(in.provider->provider, in.provider->defaultModel);
  }
  c.skillTester = std::make_shared<service::skill::SkillTester>(c.repositories.skillTests, testerCompletion, c.skills, wall);

  if (in.provider) {
    c.skillGenerator =
        service::skill::NewSkillGenerator(in.provider->provider, skill::SkillParser{}, in.provider->defaultModel,
                                          service::skill::generatorBuiltinTools());
    c.skillCritic = service::skill::NewSkillCritic(in.provider->provider, in.provider->defaultModel);
  }

  // The skill text plans are made with: local finds, else the market's,
  // else a generated skill saved as a row.
  c.skillResolver = service::skill::NewSkillResolver({.skills = c.skills,
                                                      .logger = in.logger,
                                                      .market = c.market,
                                                      .generator = c.skillGenerator,
                                                      .skillRepo = c.repositories.skills});

  // Step 16: the collaboration run's planner.
  if (in.provider) c.thinkLayer = collaboration::NewThinkLayer(in.provider->provider, c.skillResolver, in.logger);
  c.verifyLayer = collaboration::NewVerifyLayer(in.provider ? in.provider->provider : nullptr, in.logger);
  c.reportLayer = collaboration::NewReportLayer(in.provider ? in.provider->provider : nullptr, in.logger);

  // The collaboration run's adapter: a code executor over the default
  // workspace and the shared provider, with the skill executor attached.
  if (c.agents) {
    c.localAdapter = agent::NewLocalAdapter(
        c.agents,
        agent::NewCodeExecutor(agent::getWorkspaceDir().string(), in.provider ? in.provider->provider : nullptr,
                               in.logger, agent::CodeExecutorOptions{.steady = env->steady()}),
        in.logger, env->steady());
    if (c.skillExecutor) {
      c.localAdapter->SetSkillExecutor(c.skillExecutor);
      in.logger.info().msg("skill executor attached to local adapter");
    }
  }

  // The orchestrator adopts the layers and the adapter above, so nothing
  // of them is built twice.
  c.orchestrator = collaboration::NewOrchestrator({.llm = in.provider ? in.provider->provider : nullptr,
                                                   .registry = c.agents,
                                                   .skillExecutor = c.skillExecutor,
                                                   .broadcaster = std::make_shared<HubBroadcaster>(c.hub),
                                                   .logger = in.logger,
                                                   .skillSearcher = c.skillResolver,
                                                   .expLibRepo = c.repositories.experienceLib,
                                                   .agentAdapter = c.localAdapter,
                                                   .taskRepo = c.repositories.tasks,
                                                   .artifactRepo = c.repositories.artifacts,
                                                   .workspaceDir = in.config.sandbox.workspace_dir,
                                                   .thinkLayer = c.thinkLayer,
                                                   .verifyLayer = c.verifyLayer,
                                                   .reportLayer = c.reportLayer,
                                                   .clock = wall,
                                                   .env = env});
  c.dialogue->SetOrchestrator(c.orchestrator);
  in.logger.info().msg("collaboration orchestrator initialized with auto-skill creation");

  c.llmSettings = makeLLMSettings(in, c);
  c.coordinatorPersona = std::make_shared<service::settings::CoordinatorPersona>(c.repositories.keyValues);

  // The experience routes' services: the items over the memory store (no
  // store, no /experiences routes) and the experience library.
  if (c.memory) {
    c.experienceItems = std::make_shared<service::experience::ExperienceItems>(c.memory, c.repositories.experiences);
  }
  if (c.repositories.experienceLib) {
    c.experienceLib = std::make_shared<service::experience::ExperienceLibService>(c.repositories.experienceLib);
  }

  // The market routes' service: the one market client, its installer and
  // the skill rows that say what is installed.
  c.marketSkills = std::make_shared<service::skill::MarketService>(c.market, c.marketInstaller, c.repositories.skills);

  // The team routes' lookup of the teams' stored agents and their skills.
  c.teamMembers = std::make_shared<service::devteam::TeamMembers>(c.repositories.agents, c.repositories.agentSkills);

  // The team routes and the pipeline work on the one list, so each sees
  // what the other changed. The coordinator's diagnosis texts name the
  // MiniMax address of the endpoint table.
  c.devTeams = service::devteam::NewDevTeamService(c.teams, in.provider ? in.provider->provider : nullptr,
                                          c.repositories.agents, c.repositories.skills,
                                          in.provider ? in.provider->defaultModel : in.config.llm.default_model,
                                          env->endpoints().url(platform::Endpoint::MiniMax));
  // Its walks run until the components go (wiring.h, step 3).
  c.workflows = std::make_shared<service::workflow::WorkflowService>(
      service::workflow::WorkflowStores{c.repositories.workflows, c.repositories.workflowNodes,
                                        c.repositories.workflowEdges, c.repositories.workflowInstances,
                                        c.repositories.workflowAssignments, c.repositories.nodeExecutions},
      wall, in.logger);
  // Last: the runs that name a team find its sandbox through the team service.
  c.orchestrator->SetDevTeamService(c.devTeams);
  return c;
}

}  // namespace orbilune::server
