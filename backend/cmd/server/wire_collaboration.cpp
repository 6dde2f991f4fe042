#include "cmd/server/wire_phases.h"

#include "cmd/server/provider_slot.h"
#include "internal/agent/agent_registry.h"
#include "internal/agent/code_executor.h"
#include "internal/agent/local_adapter.h"
#include "internal/agent/scheduler.h"
#include "internal/agent/skill_executor.h"
#include "internal/agent/workspace_dir.h"
#include "internal/collaboration/orchestrator.h"
#include "internal/collaboration/report_layer.h"
#include "internal/collaboration/think_layer.h"
#include "internal/collaboration/verify_layer.h"
#include "internal/config/dev_team_store.h"
#include "internal/service/agents/agency_agents_import.h"
#include "internal/service/agents/agent_service.h"
#include "internal/service/artifact/artifact_service.h"
#include "internal/service/completion/complete_adapter.h"
#include "internal/service/devteam/dev_team_service.h"
#include "internal/service/project/file_roots.h"
#include "internal/service/project/project_agents.h"
#include "internal/service/project/project_uploads.h"
#include "internal/service/skill/market_installer.h"
#include "internal/service/skill/skill_audit_service.h"
#include "internal/service/skill/skill_critic.h"
#include "internal/service/skill/skill_factory.h"
#include "internal/service/skill/skill_generator.h"
#include "internal/service/skill/skill_resolver.h"
#include "internal/service/skill/skill_tester.h"
#include "internal/service/task/task_queue.h"
#include "pkg/market/clawhub_client.h"
#include "pkg/websocket/rooms.h"

namespace orbilune::server {
namespace {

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

}  // namespace

AgentSlice wireAgents(const WiringInputs& in, const Components& c) {
  const auto env = wiringEnv(in);
  const std::shared_ptr<const platform::WallClock> wall = env->wall();
  AgentSlice s;
  // The one task queue, with no completion callback; the scheduler claims
  // through it. Its time-out scanner is not started.
  s.taskQueue = std::make_shared<service::task::TaskQueue>(c.repositories.tasks, in.config.task,
                                                           service::task::TaskCallback{}, in.logger);
  in.logger.info().msg("task queue bridge initialized");

  // The agent registry, from the agents table and the dev teams.
  // Both it and the skill executor live on the database.
  if (in.database) {
    s.registry = agent::NewAgentRegistry({.db = in.database,
                                        .agents = c.repositories.agents,
                                        .agentSkills = c.repositories.agentSkills,
                                        .projectAgents = c.repositories.projectAgents,
                                        .clock = wall});
    if (auto r = s.registry->RefreshFromDB(platform::Context::Background()); !r) {
      in.logger.warn().err(r.error()).msg("failed to refresh registry from DB");
    }
    in.logger.info().msg("agent registry started");
    registerTeamMembers(*s.registry, *c.teams, in.logger);
  }

  // The scheduler over the registry and the task queue, its
  // dispatch loop running until shutdown cancels it. No runtime is
  // registered, so its dispatches claim nothing.
  if (s.registry) {
    s.scheduler = agent::NewScheduler({.registry = s.registry,
                                       .taskRepo = c.repositories.tasks,
                                       .taskQ = s.taskQueue,
                                       .llmProvider = in.provider ? in.provider->provider : nullptr,
                                       .logger = in.logger});
    auto [schedulerCtx, cancelScheduler] = platform::WithCancel(platform::Context::Background());
    s.scheduler->Start(schedulerCtx);
    s.cancelScheduler = std::move(cancelScheduler);
    in.logger.info().msg("scheduler started");
  }
  return s;
}

CollaborationSlice wireCollaboration(const WiringInputs& in, const Components& c) {
  const auto env = wiringEnv(in);
  const std::shared_ptr<const platform::WallClock> wall = env->wall();
  CollaborationSlice s;
  // The skill executor for the agent "system": every enabled skill, by name.
  if (in.database) {
    s.skillExecutor = agent::NewSkillExecutor(in.database, "system", c.skills, in.logger, wall);
    if (auto r = s.skillExecutor->LoadEnabledSkills(platform::Context::Background()); !r) {
      in.logger.warn().err(r.error()).msg("failed to load skills for collaboration pipeline");
    }
  }

  // First the agent service, then the agency import.
  const auto& repos = c.repositories;
  s.agents = std::make_shared<service::agents::AgentService>(
      service::agents::AgentRepositories{.agents = repos.agents,
                                         .agentSkills = repos.agentSkills,
                                         .skills = repos.skills,
                                         .projectAgents = repos.projectAgents},
      c.agentTemplates);
  s.agencyImport =
      std::make_shared<service::agents::AgencyAgentsImporter>(repos.agents, repos.agentSkills, repos.skills, c.teams);
  // The artifacts read the one team list for the team sandboxes.
  s.artifacts = std::make_shared<service::artifact::ArtifactService>(
      c.repositories.artifacts, c.repositories.projectAgents, c.teams,
      [] { return service::project::getArtifactBaseDir(); });
  // A project's agents and uploads read the same team list; uploads go below
  // the upload root as it is on each call.
  s.projectAgents = std::make_shared<service::project::ProjectAgentService>(c.repositories.projectAgents,
                                                                            c.repositories.agents, c.teams);
  s.uploads = std::make_shared<service::project::UploadService>(
      c.repositories.projects, c.repositories.sandboxFiles, c.repositories.projectAgents, c.teams,
      [] { return service::project::getUploadRootDir(); });

  // One market client, shared by the market routes, the installer and the
  // orchestrator's skill search.
  s.marketClient = market::NewClawHubClient(in.config.market.clawhub_url, env->endpoints());
  s.marketInstaller = service::skill::NewMarketInstaller(s.marketClient, c.repositories.skills, c.skills);

  // Then the audit reader and the tester, ahead of the skill factory.
  s.skillAudit = std::make_shared<service::skill::SkillAuditService>(c.repositories.skillAudits, wall);
  std::shared_ptr<service::completion::LLMProvider> testerCompletion;
  if (in.provider) {
    testerCompletion =
        std::make_shared<service::completion::llmCompleteAdapter>(in.provider->provider, in.provider->defaultModel);
  }
  s.skillTester = std::make_shared<service::skill::SkillTester>(c.repositories.skillTests, testerCompletion, c.skills, wall);

  if (in.provider) {
    s.skillGenerator =
        service::skill::NewSkillGenerator(in.provider->provider, skill::SkillParser{}, in.provider->defaultModel,
                                          service::skill::generatorBuiltinTools());
    s.skillCritic = service::skill::NewSkillCritic(in.provider->provider, in.provider->defaultModel);
    s.skillFactory = std::make_shared<service::skill::SkillFactory>(s.skillGenerator, s.skillCritic, skill::SkillParser{},
                                                                    c.repositories.skills, c.skills);
  }

  // The skill text plans are made with: local finds, else the market's,
  // else a generated skill saved as a row.
  s.skillResolver = service::skill::NewSkillResolver({.skills = c.skills,
                                                      .logger = in.logger,
                                                      .market = s.marketClient,
                                                      .generator = s.skillGenerator,
                                                      .skillRepo = c.repositories.skills});

  // The collaboration run's planner.
  if (in.provider) s.thinkLayer = collaboration::NewThinkLayer(in.provider->provider, s.skillResolver, in.logger);
  s.verifyLayer = collaboration::NewVerifyLayer(in.provider ? in.provider->provider : nullptr, in.logger, c.children);
  s.reportLayer = collaboration::NewReportLayer(in.provider ? in.provider->provider : nullptr, in.logger, wall);

  // The collaboration run's adapter: a code executor over the default
  // workspace and the shared provider, and the skill executor.
  if (c.registry) {
    s.localAdapter = agent::NewLocalAdapter(
        c.registry,
        agent::NewCodeExecutor(agent::getWorkspaceDir(*env).string(), in.provider ? in.provider->provider : nullptr,
                               in.logger,
                               agent::CodeExecutorOptions{.steady = env->steady(), .children = c.children}),
        s.skillExecutor, in.logger, env->steady());
    if (s.skillExecutor) in.logger.info().msg("skill executor attached to local adapter");
  }

  // The team routes and the pipeline work on the one list, so each sees
  // what the other changed. The coordinator's diagnosis texts name the
  // MiniMax address of the endpoint table.
  s.devTeams = std::make_shared<service::devteam::DevTeamService>(
      c.teams, in.provider ? in.provider->provider : nullptr, c.repositories.agents, c.repositories.skills,
      in.provider ? in.provider->defaultModel : in.config.llm.default_model,
      std::make_shared<service::devteam::TeamWorkflowManager>(wall), service::devteam::AssignmentConsole{},
      env->endpoints().url(platform::Endpoint::MiniMax));
  // The orchestrator adopts the layers and the adapter above, so nothing
  // of them is built twice.
  s.orchestrator = collaboration::NewOrchestrator({.llm = in.provider ? in.provider->provider : nullptr,
                                                   .registry = c.registry,
                                                   .skillExecutor = s.skillExecutor,
                                                   .broadcaster = c.rooms,
                                                   .logger = in.logger,
                                                   .skillSearcher = s.skillResolver,
                                                   .expLibRepo = c.repositories.experienceLib,
                                                   .agentAdapter = s.localAdapter,
                                                   .taskRepo = c.repositories.tasks,
                                                   .artifactRepo = c.repositories.artifacts,
                                                   .workspaceDir = in.config.sandbox.workspace_dir,
                                                   // Runs that name a team find its sandbox here.
                                                   .devTeamSvc = s.devTeams,
                                                   .thinkLayer = s.thinkLayer,
                                                   .verifyLayer = s.verifyLayer,
                                                   .reportLayer = s.reportLayer,
                                                   .clock = wall,
                                                   .env = env,
                                                   .children = c.children});
  in.logger.info().msg("collaboration orchestrator initialized with auto-skill creation");
  return s;
}

}  // namespace orbilune::server
