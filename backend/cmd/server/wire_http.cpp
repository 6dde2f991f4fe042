#include "cmd/server/wire_phases.h"

#include "cmd/server/provider_slot.h"
#include "internal/agent/scheduler.h"
#include "internal/collaboration/orchestrator.h"
#include "internal/collaboration/room_dialogue.h"
#include "internal/collaboration/room_frame_router.h"
#include "internal/service/devteam/team_members.h"
#include "internal/service/project/project_service.h"
#include "internal/service/settings/coordinator_persona.h"
#include "internal/service/settings/llm_settings_service.h"
#include "internal/service/skill/market_service.h"
#include "internal/service/skill/skill_catalog.h"
#include "internal/service/skill/skill_version_history.h"
#include "internal/service/soul/soul_market.h"
#include "internal/service/task/task_service.h"
#include "internal/service/workflow/workflow_service.h"
#include "internal/service/workspace/model/workspace_runtime.h"
#include "pkg/platform/sealer/secret_sealer.h"
#include "pkg/websocket/rooms.h"
#include "pkg/websocket/server.h"

namespace orbilune::server {
namespace {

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

// A settings change rebuilds the provider and stores it in the live
// settings, which the room dialogue and the workspace runtime read; the
// start-up provider stays with every other holder.
std::shared_ptr<service::settings::LLMSettingsService> makeLLMSettings(const WiringInputs& in, const Components& c) {
  if (!in.provider) return nullptr;
  return std::make_shared<service::settings::LLMSettingsService>(
      in.provider->llmConfig, in.provider->factory,
      service::settings::LLMSettingsService::Options{
          .logger = in.logger,
          .sealer = c.sealer,
          .endpoints = wiringEnv(in)->endpoints(),
          .configFilePath = in.configPath,
          .live = c.live});
}

}  // namespace

// The hub's loop starts with its rooms, so the hub counts as started here,
// ahead of the collaboration phase's lines.
RoomSlice wireRooms(const WiringInputs& in) {
  RoomSlice s{.rooms = std::make_shared<websocket::Rooms>(in.logger)};
  in.logger.info().msg("websocket server initialized");
  return s;
}

HubSlice wireHub(const WiringInputs& in, const Components& c) {
  const auto env = wiringEnv(in);
  const std::shared_ptr<const platform::WallClock> wall = env->wall();
  HubSlice s;
  // The room dialogue over the provider and llm.default_model.
  s.dialogue = std::make_shared<collaboration::RoomDialogue>(collaboration::RoomDialogueOptions{
      .broadcaster = c.rooms,
      .history = c.rooms,
      .pins = c.rooms,
      .orchestrator = c.orchestrator,
      .live = c.live,
      .logger = in.logger,
      .clock = wall});
  // Task frames reach the scheduler only when there is one.
  s.hub = websocket::Server::NewServer(
      {.allowedOrigins = in.config.server.allowed_origins,
       .logger = in.logger,
       .clock = wall,
       .rooms = c.rooms,
       .frameHandler = std::make_shared<collaboration::RoomFrameRouter>(
           s.dialogue, c.scheduler ? std::make_shared<SchedulerTaskFrames>(c.scheduler) : nullptr)});
  return s;
}

SettingsSlice wireSettings(const WiringInputs& in, const Components& c) {
  const auto env = wiringEnv(in);
  const std::shared_ptr<const platform::WallClock> wall = env->wall();
  SettingsSlice s;
  s.llmSettings = makeLLMSettings(in, c);
  s.coordinatorPersona = std::make_shared<service::settings::CoordinatorPersona>(c.repositories.keyValues);

  // The skill routes' service over the skill rows and the one registry.
  s.skillCatalog = std::make_shared<service::skill::SkillCatalog>(c.repositories.skills, c.skills);
  s.skillVersions = std::make_shared<service::skill::SkillVersions>();

  // The market routes' service: the one market client, its installer and
  // the skill rows that say what is installed.
  s.market = std::make_shared<service::skill::MarketService>(c.marketClient, c.marketInstaller, c.repositories.skills);

  // The soul market's list is complete before the server listens.
  auto souls = std::make_shared<service::soul::SoulMarket>();
  souls->loadSouls();
  s.souls = std::move(souls);

  // The team routes' lookup of the teams' stored agents and their skills.
  s.teamMembers = std::make_shared<service::devteam::TeamMembers>(c.repositories.agents, c.repositories.agentSkills);

  // Its walks run until the components go (wiring.h, shutdown step 3).
  s.workflows = std::make_shared<service::workflow::WorkflowService>(
      service::workflow::WorkflowStores{c.repositories.workflows, c.repositories.workflowNodes,
                                        c.repositories.workflowEdges, c.repositories.workflowInstances,
                                        c.repositories.workflowAssignments, c.repositories.nodeExecutions},
      wall, in.logger);

  s.projects = std::make_shared<service::project::ProjectService>(c.repositories.projects,
                                                                  in.config.sandbox.workspace_dir);
  s.tasks = std::make_shared<service::task::TaskService>(c.repositories.tasks);
  return s;
}

}  // namespace orbilune::server
