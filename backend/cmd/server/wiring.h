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
#include "internal/handler/services.h"
#include "internal/repository/repositories.h"
#include "internal/service/skill/skill_resolver.h"
#include "internal/service/skill/tools/child_environment.h"
#include "pkg/platform/context.h"
#include "pkg/platform/env.h"
#include "pkg/platform/logger.h"

namespace orbilune::platform::orm {
class Db;
}
namespace orbilune::platform::sealer {
class SecretSealer;
}
namespace orbilune::llm {
class LiveSettings;
}
namespace orbilune::market {
class ClawHubClient;
}
namespace orbilune::service::completion {
class LLMProvider;
}
namespace orbilune::service::skill {
class MarketInstaller;
class SkillCritic;
class SkillGenerator;
class SkillSystem;
}  // namespace orbilune::service::skill
namespace orbilune::service::experience {
class MemoryStore;
class ExperienceService;
}  // namespace orbilune::service::experience
namespace orbilune::service::task {
class TaskQueue;
}
namespace orbilune::websocket {
class Rooms;
}
namespace orbilune::collaboration {
class ThinkLayer;
class VerifyLayer;
class ReportLayer;
class RoomDialogue;
class Orchestrator;
}  // namespace orbilune::collaboration
namespace orbilune::agent {
class AgentRegistry;
class Scheduler;
class SkillExecutor;
class LocalAdapter;
}  // namespace orbilune::agent
namespace orbilune::config {
class DevTeamStore;
struct AgentTemplatesConfig;
}  // namespace orbilune::config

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

// The slices the wiring's phases return, in the order they run; each may
// use what the earlier ones built. The route-facing part of a slice is its
// base in handler/services.h. Members held by one slice alone are
// unique_ptrs.

// The repositories, the team list, the templates and the sealer.
struct StorageSlice : handler::StorageServices {
  repository::Repositories repositories;
  // The handle the repositories share, for what asks the database itself
  // (whether it changed); weak, so it still closes last.
  std::weak_ptr<platform::orm::Db> database;
  // The one dev-team list; every user takes its lock.
  std::shared_ptr<config::DevTeamStore> teams;
  std::shared_ptr<const config::AgentTemplatesConfig> agentTemplates;
  // Seals the secrets kept at rest (the llm.api_key written back, the
  // workspaces' gateway keys) with the per-user key.
  std::shared_ptr<const platform::sealer::SecretSealer> sealer;
};

// The skill registry and the provider's views.
struct SkillSlice {
  // The one registry every skill runs through.
  std::shared_ptr<service::skill::SkillSystem> skills;
  // The language-model provider every consumer shares, its factory and the
  // live llm block that the settings handler edits.
  std::shared_ptr<ProviderSlot> llm;
  // The provider's text-in, text-out view for the services that want it.
  std::shared_ptr<service::completion::LLMProvider> completion;
  // The provider and the sandbox directory as the settings change them, and
  // the llm block whose key and base URL the tools' children never see: read
  // by the workspace runtime, the room dialogue and the tools' children.
  std::shared_ptr<llm::LiveSettings> live;
  // How the tools and the collaboration layers start children: the Env's
  // variables less what live withholds, through the real runner.
  service::skill::tools::ChildEnvironment children;
};

// The memory store, the daily evolution and the experience routes' services.
struct ExperienceSlice : handler::ExperienceServices {
  // The experience item searches of the experience routes.
  std::shared_ptr<service::experience::MemoryStore> memory;
  // The daily evolution, held here alone; its loop ends when the service goes.
  std::unique_ptr<service::experience::ExperienceService> experience;
};

// The task queue, the agent registry and the scheduler.
struct AgentSlice {
  // The one task queue: the scheduler's claims go through it.
  std::shared_ptr<service::task::TaskQueue> taskQueue;
  // The agents that can take work now: the agents table's online rows and
  // every dev-team member, chosen from by the scheduler and the dispatch layer.
  std::shared_ptr<agent::AgentRegistry> registry;
  // Task frames become pending rows here and are offered to the registry's
  // agents; cancelScheduler ends its dispatch loop.
  std::shared_ptr<agent::Scheduler> scheduler;
  platform::CancelFunc cancelScheduler;
};

// The hub's project rooms, their history and delivery: the broadcaster of
// the orchestrator and the room dialogue, built before both.
struct RoomSlice {
  std::shared_ptr<websocket::Rooms> rooms;
};

// The skill executor, the skill and agent services and the collaboration
// run's layers, adapter and orchestrator.
struct CollaborationSlice : handler::CollaborationServices {
  // Runs stored skills for the agent "system" behind the guards; its cache
  // is the enabled skills at start-up.
  std::shared_ptr<agent::SkillExecutor> skillExecutor;
  // The skill market (market.clawhub_url, else the endpoint table's) and the
  // installer that turns its skills into rows and registry records.
  std::shared_ptr<market::ClawHubClient> marketClient;
  std::shared_ptr<service::skill::MarketInstaller> marketInstaller;
  // The skill factory's writer and reviewer, both over the one provider.
  std::shared_ptr<service::skill::SkillGenerator> skillGenerator;
  std::shared_ptr<service::skill::SkillCritic> skillCritic;
  // The planner's skill search: the search tool, the market, the generator.
  service::skill::SkillResolver skillResolver;
  // The collaboration run's planner over the one provider; absent without one.
  std::shared_ptr<collaboration::ThinkLayer> thinkLayer;
  // The run's judge and its report writer; without a provider they pass
  // the judged tasks and write the fixed sentences.
  std::shared_ptr<collaboration::VerifyLayer> verifyLayer;
  std::shared_ptr<collaboration::ReportLayer> reportLayer;
  // Carries out a task given to an agent: one of its skills through the
  // skill executor, else code written by the model into the default
  // workspace (or the run's sandbox once a run sets it).
  std::shared_ptr<agent::LocalAdapter> localAdapter;
  // The collaboration runs the room dialogue starts, over the layers,
  // adapter and repositories above, broadcasting to the rooms. Shutdown
  // joins its runs before the hub closes.
  std::shared_ptr<collaboration::Orchestrator> orchestrator;
};

// The room dialogue and the WebSocket hub at /ws over the rooms, handing
// relayed frames to the frame router it was built with.
struct HubSlice : handler::HubServices {
  // The coordinator in every room, behind the hub's frame router (which
  // owns it too), over the rooms and the orchestrator.
  std::shared_ptr<collaboration::RoomDialogue> dialogue;
};

// The workspace API's runtime and services.
using WorkspaceSlice = handler::WorkspaceServices;
// The settings and the services of the remaining routes.
using SettingsSlice = handler::SettingsServices;

// Every slice; the special members are defined in wiring.cpp, where their
// types are complete.
struct Components : StorageSlice,
                    SkillSlice,
                    ExperienceSlice,
                    AgentSlice,
                    RoomSlice,
                    CollaborationSlice,
                    HubSlice,
                    WorkspaceSlice,
                    SettingsSlice {
  Components();
  ~Components();
  Components(Components&&) noexcept;
  Components& operator=(Components&&) noexcept;
};

// Runs the phases of wire_phases.h (wire_phases.cpp).
Components wireComponents(const WiringInputs& in);

}  // namespace orbilune::server
