#pragma once
// Builds every component once, on the one database handle, and hands each
// the peers it needs. Components grow here as the server does.
//
// Shutdown runs in the reverse order of start-up, and main keeps it:
//   0. the scheduler's loop is cancelled and its queue closed, so a late
//      task frame is still stored but no longer queued; the collaboration
//      runs are cancelled and joined while the hub can still take frames;
//   1. the WebSocket hub drops its connections while the HTTP server
//      still runs, so each client's loops end on a live strand;
//   2. the HTTP server stops: no new request reaches a component;
//   3. the components are destroyed: each one's task groups shut down
//      (cancel, then join) while the database is still open;
//   4. the database closes last.

#include <filesystem>
#include <functional>
#include <memory>

#include "internal/config/config.h"
#include "internal/repository/repositories.h"
#include "internal/service/skill/skill_resolver.h"
#include "pkg/platform/context.h"
#include "pkg/platform/env.h"
#include "pkg/platform/logger.h"

namespace orbilune::platform::orm {
class Db;
}
namespace orbilune::platform::sealer {
class SecretSealer;
}

namespace orbilune::service::skill {
class MarketService;
class SkillCatalog;
class SkillSystem;
class SkillVersions;
class SkillAuditService;
class SkillTester;
class SkillFactory;
class MarketInstaller;
}  // namespace orbilune::service::skill
namespace orbilune::market {
class ClawHubClient;
}
namespace orbilune::service {
class LLMProvider;
}  // namespace orbilune::service
namespace orbilune::service::skill {
class SkillGenerator;
class SkillCritic;
}  // namespace orbilune::service::skill
namespace orbilune::service::devteam {
class DevTeamService;
class TeamMembers;
}  // namespace orbilune::service::devteam
namespace orbilune::service::experience {
class MemoryStore;
class ExperienceItems;
class ExperienceLibService;
class ExperienceService;
class TaskTemplateService;
}  // namespace orbilune::service::experience
namespace orbilune::service::task {
class TaskQueue;
class TaskService;
}  // namespace orbilune::service::task
namespace orbilune::service::workflow {
class WorkflowService;
}  // namespace orbilune::service::workflow
namespace orbilune::websocket {
class Rooms;
class Server;
}
namespace orbilune::collaboration {
class ThinkLayer;
class VerifyLayer;
class ReportLayer;
class RoomDialogue;
class Orchestrator;
}
namespace orbilune::agent {
class AgentRegistry;
class Scheduler;
class SkillExecutor;
class LocalAdapter;
}
namespace orbilune::config {
class DevTeamStore;
struct AgentTemplatesConfig;
}
namespace orbilune::service {
class AgencyAgentsImporter;
}
namespace orbilune::service::agents {
class AgentService;
}
namespace orbilune::service::artifact {
class ArtifactService;
}
namespace orbilune::service::settings {
class CoordinatorPersona;
class LLMSettingsService;
}  // namespace orbilune::service::settings
namespace orbilune::service::project {
class ProjectAgentService;
class ProjectService;
class UploadService;
}
namespace orbilune::service::soul {
class SoulMarket;
}
namespace orbilune::service::workspace {
class AuthService;
class BillingService;
class DashboardService;
class ExternalAgentClient;
class HotspotQueryService;
class ModelBindingService;
class RecordStores;
class PublishJobService;
class SocialOpsService;
class TrendContentService;
class VideoFactoryService;
class TrendService;
class TrendRefresher;
class UsageRecorder;
class WorkspaceAccess;
class ModelCallSlots;
class WorkspaceLLM;
class WorkspaceRuntime;
class WorkspaceService;
}  // namespace orbilune::service::workspace

namespace orbilune::server {

struct ProviderSlot;

// What the components are built from; later components add theirs here.
struct WiringInputs {
  config::Config config;
  platform::Logger logger;
  std::shared_ptr<platform::orm::Db> database;
  // The start-up provider with the factory and live llm block behind it.
  std::shared_ptr<ProviderSlot> provider;
  // The dev teams of configs/devteam.yaml.
  std::shared_ptr<config::DevTeamStore> teams;
  // The agent templates of configs/agent_templates.yaml, never changed.
  std::shared_ptr<const config::AgentTemplatesConfig> agentTemplates;
  // config.yaml, where settings changed at run time are written back;
  // empty: they hold in memory only.
  std::filesystem::path configPath;
  // The clocks, directories, start-up variables and outside hosts every
  // component takes from the system; tests may hand in a FakeEnv.
  std::shared_ptr<const platform::Env> env = platform::processEnv();
};

// Members held by Components alone are unique_ptrs; the special members are
// defined in wiring.cpp, where their types are complete.
struct Components {
  Components();
  ~Components();
  Components(Components&&) noexcept;
  Components& operator=(Components&&) noexcept;

  repository::Repositories repositories;
  // The handle the repositories share, for what asks the database itself
  // (whether it changed); weak, so it still closes last.
  std::weak_ptr<platform::orm::Db> database;
  // The one registry every skill runs through.
  std::shared_ptr<service::skill::SkillSystem> skills;
  // The one dev-team list; every user takes its lock.
  std::shared_ptr<config::DevTeamStore> teams;
  std::shared_ptr<const config::AgentTemplatesConfig> agentTemplates;
  // The language-model provider every consumer shares, its factory and the
  // live llm block that the settings handler edits.
  std::shared_ptr<ProviderSlot> llm;
  // The provider's text-in, text-out view for the services that want it.
  std::shared_ptr<service::LLMProvider> completion;
  // The experience item searches of the experience routes.
  std::shared_ptr<service::experience::MemoryStore> memory;
  // The daily evolution; its loop ends when the service goes.
  std::shared_ptr<service::experience::ExperienceService> experience;
  // The task templates, the built-in ones ensured at start-up.
  std::shared_ptr<service::experience::TaskTemplateService> taskTemplates;
  // The audit log's reader for the audit routes (the skill executor keeps
  // its own writer over the same table).
  std::shared_ptr<service::skill::SkillAuditService> skillAudit;
  // Writes and runs skill test cases; its model view is its own adapter.
  std::shared_ptr<service::skill::SkillTester> skillTester;
  // The skill factory's writer and reviewer, both over the one provider,
  // and the factory that stores and registers what passes their review.
  std::shared_ptr<service::skill::SkillGenerator> skillGenerator;
  std::shared_ptr<service::skill::SkillCritic> skillCritic;
  std::shared_ptr<service::skill::SkillFactory> skillFactory;
  // The one task queue: the scheduler's claims go through it.
  std::shared_ptr<service::task::TaskQueue> taskQueue;
  // The planner's skill search: the search tool, the market, the generator.
  service::skill::SkillResolver skillResolver;
  // The agents that can take work now: the agents table's online rows and
  // every dev-team member, chosen from by the scheduler and the dispatch layer.
  std::shared_ptr<agent::AgentRegistry> agents;
  // Task frames become pending rows here and are offered to the registry's
  // agents; cancelScheduler ends its dispatch loop.
  std::shared_ptr<agent::Scheduler> scheduler;
  platform::CancelFunc cancelScheduler;
  // The hub's project rooms, their history and delivery: the broadcaster
  // of the orchestrator and the room dialogue, built before both.
  std::shared_ptr<websocket::Rooms> rooms;
  // The WebSocket hub at /ws over the rooms, handing relayed frames to the
  // frame router it was built with.
  std::shared_ptr<websocket::Server> hub;
  // Runs stored skills for the agent "system" behind the guards; its cache
  // is the enabled skills at start-up.
  std::shared_ptr<agent::SkillExecutor> skillExecutor;
  // Carries out a task given to an agent: one of its skills through the
  // skill executor, else code written by the model into the default
  // workspace (or the run's sandbox once a run sets it).
  std::shared_ptr<agent::LocalAdapter> localAdapter;
  // The agents of the database over the repositories and templates, and
  // the agency import over them and the one team list.
  std::shared_ptr<service::agents::AgentService> agentService;
  std::shared_ptr<service::AgencyAgentsImporter> agencyImport;
  // The dev teams at run time, over `teams`; also the team-sandbox lookup
  // of collaboration runs.
  std::shared_ptr<service::devteam::DevTeamService> devTeams;
  // Workflow definitions, project assignments and the engine's walks over
  // the six workflow repositories; no skill system and no task queue.
  std::shared_ptr<service::workflow::WorkflowService> workflows;
  // The collaboration run's planner over the one provider; absent without one.
  std::shared_ptr<collaboration::ThinkLayer> thinkLayer;
  // The run's judge and its report writer; without a provider they pass
  // the judged tasks and write the fixed sentences.
  std::shared_ptr<collaboration::VerifyLayer> verifyLayer;
  std::shared_ptr<collaboration::ReportLayer> reportLayer;
  // The coordinator in every room, behind the hub's frame router (which
  // owns it too), over the rooms and the orchestrator.
  std::shared_ptr<collaboration::RoomDialogue> dialogue;
  // The collaboration runs the room dialogue starts, over the layers,
  // adapter and repositories above, broadcasting to the rooms. Shutdown
  // joins its runs before the hub closes.
  std::shared_ptr<collaboration::Orchestrator> orchestrator;
  // The skill market (market.clawhub_url, else the endpoint table's) and the
  // installer that turns its skills into rows and registry records.
  std::shared_ptr<market::ClawHubClient> market;
  std::shared_ptr<service::skill::MarketInstaller> marketInstaller;
  // Seals the secrets kept at rest (the llm.api_key written back, the
  // workspaces' gateway keys) with the per-user key.
  std::shared_ptr<const platform::sealer::SecretSealer> sealer;
  // The language-model settings and sandbox directory at run time, over the
  // live llm block and the factory; absent without a provider.
  std::shared_ptr<service::settings::LLMSettingsService> llmSettings;
  // A project's artifact records, over the one team list for the sandboxes.
  std::shared_ptr<service::artifact::ArtifactService> artifacts;
  // The coordinator's persona in key_values.
  std::shared_ptr<service::settings::CoordinatorPersona> coordinatorPersona;
  // The experience items of /experiences, over the memory store (absent
  // without it), and the experience library of /api/experiences.
  std::shared_ptr<service::experience::ExperienceItems> experienceItems;
  std::shared_ptr<service::experience::ExperienceLibService> experienceLib;
  // The skill routes' rows and registry kept in step, and the version
  // history (in memory, empty at every start).
  std::shared_ptr<service::skill::SkillCatalog> skillCatalog;
  std::shared_ptr<service::skill::SkillVersions> skillVersions;
  // The market routes' service over the market, its installer and the skill rows.
  std::shared_ptr<service::skill::MarketService> marketSkills;
  // The soul market's personas, read from the agent directory before the
  // server listens and never changed afterwards.
  std::shared_ptr<service::soul::SoulMarket> souls;
  // The dev teams' stored agents and their skills, for the team routes.
  std::shared_ptr<service::devteam::TeamMembers> teamMembers;
  // The projects, with their sandboxes below sandbox.workspace_dir as it
  // stood at start-up (a later change counts after the next start).
  std::shared_ptr<service::project::ProjectService> projects;
  // A project's agents, and its uploads with the directory it works in.
  std::shared_ptr<service::project::ProjectAgentService> projectAgents;
  std::shared_ptr<service::project::UploadService> uploads;
  // The tasks table as the /tasks routes show and change it.
  std::shared_ptr<service::task::TaskService> tasks;
  // The workspace API's server model and sandbox, fed by the settings'
  // change hooks, and its services over the workspace repositories (absent
  // without a database): sessions and access checks, usage, billing and
  // model bindings, trends.
  std::shared_ptr<service::workspace::WorkspaceRuntime> workspaceRuntime;
  std::shared_ptr<service::workspace::WorkspaceAccess> workspaceAccess;
  std::shared_ptr<service::workspace::UsageRecorder> usage;
  std::shared_ptr<service::workspace::BillingService> billing;
  std::shared_ptr<service::workspace::ModelBindingService> modelBindings;
  // The stores of the workspace record families, on the one database.
  std::shared_ptr<service::workspace::RecordStores> records;
  // The workspaces' model routing and generation, over the bindings and
  // the server's provider.
  std::shared_ptr<service::workspace::WorkspaceLLM> workspaceLLM;
  // The model calls each workspace's routes hold at once.
  std::shared_ptr<service::workspace::ModelCallSlots> modelCallSlots;
  // The caller's workspaces and their provisioning; local accounts and sessions.
  std::shared_ptr<service::workspace::WorkspaceService> workspaces;
  std::shared_ptr<service::workspace::AuthService> auth;
  std::shared_ptr<service::workspace::TrendService> trends;
  // The refresh over the trends, the hotspot feed and the simulator.
  std::shared_ptr<service::workspace::TrendRefresher> trendRefresh;
  // The dashboard (counts, readiness, the app's export evidence below the
  // runtime's sandbox directory) and the content metrics' totals.
  std::shared_ptr<service::workspace::DashboardService> dashboard;
  // The server's own hotspot feed for other servers; needs no database.
  std::shared_ptr<service::workspace::HotspotQueryService> hotspots;
  // The social operations summary, advice and data desk, over the trends.
  std::shared_ptr<service::workspace::SocialOpsService> socialOps;
  // The publish jobs, handed to the manual package connector on submit.
  std::shared_ptr<service::workspace::PublishJobService> publishJobs;
  // Trends turned into plans, drafts (through the workspace model) and publish jobs.
  std::shared_ptr<service::workspace::TrendContentService> trendContent;
  // The video factory and the video tasks, over the publish jobs.
  std::shared_ptr<service::workspace::VideoFactoryService> videoFactory;
  // The calls of the external agents that workspaces register, under the
  // operator's allow-list and token.
  std::shared_ptr<service::workspace::ExternalAgentClient> externalAgentClient;
};

Components wireComponents(const WiringInputs& in);

}  // namespace orbilune::server
