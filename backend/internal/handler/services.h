#pragma once
// What every resource's register function builds its handler from. All of
// it outlives the router, so handlers may keep it. A resource whose service
// is missing registers no routes.

#include <functional>
#include <memory>
#include <utility>

#include "internal/config/config.h"
#include "internal/handler/kept_answer.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/logger.h"

namespace orbilune::websocket {
class Server;
}
namespace orbilune::service::agents {
class AgencyAgentsImporter;
}
namespace orbilune::service::devteam {
class DevTeamService;
class TeamMembers;
}  // namespace orbilune::service::devteam
namespace orbilune::service::experience {
class ExperienceItems;
class ExperienceLibService;
class TaskTemplateService;
}  // namespace orbilune::service::experience
namespace orbilune::service::task {
class TaskService;
}
namespace orbilune::service::skill {
class MarketService;
class SkillAuditService;
class SkillCatalog;
class SkillFactory;
class SkillTester;
class SkillVersions;
}  // namespace orbilune::service::skill
namespace orbilune::service::workflow {
class WorkflowService;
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
}  // namespace orbilune::service::project
namespace orbilune::service::soul {
class SoulMarket;
}
namespace orbilune::repository {
class RecordStores;
}
namespace orbilune::service::workspace::model {
class ModelBindingService;
class ModelCallSlots;
class WorkspaceLLM;
class WorkspaceRuntime;
}  // namespace orbilune::service::workspace::model
namespace orbilune::service::workspace::access {
class AuthService;
class BillingService;
class WorkspaceAccess;
class WorkspaceService;
}  // namespace orbilune::service::workspace::access
namespace orbilune::service::workspace::trends {
class HotspotQueryService;
class TrendRefresher;
class TrendService;
}  // namespace orbilune::service::workspace::trends
namespace orbilune::service::workspace::delivery {
class AgentServiceOrders;
class ContentDraftService;
class DashboardService;
class LeadService;
class PlatformCommentService;
class PlaybookService;
class PublishJobService;
class SocialOpsService;
class TrendContentService;
class VideoFactoryService;
}  // namespace orbilune::service::workspace::delivery

namespace orbilune::handler {

// The services the routes read, in the slices the wiring's phases return;
// a service is a member of the slice its phase builds, and nowhere else.

// The storage phase's: whether the database changed since a list answer
// was read; absent, list answers are read each time.
struct StorageServices {
  DataVersion dataVersion;
};

// The experience phase's.
struct ExperienceServices {
  // The task templates, the built-in ones among them.
  std::shared_ptr<service::experience::TaskTemplateService> taskTemplates;
  // The experience items of /experiences (absent without the memory store)
  // and the experience library of /api/experiences.
  std::shared_ptr<const service::experience::ExperienceItems> experienceItems;
  std::shared_ptr<const service::experience::ExperienceLibService> experienceLib;
};

// The collaboration phase's.
struct CollaborationServices {
  // The agents of the database, and the agency import over them and the team list.
  std::shared_ptr<const service::agents::AgentService> agents;
  std::shared_ptr<const service::agents::AgencyAgentsImporter> agencyImport;
  // The dev teams at run time, over the one shared team list; also the
  // team-sandbox lookup of collaboration runs.
  std::shared_ptr<service::devteam::DevTeamService> devTeams;
  // A project's artifact records and output folders.
  std::shared_ptr<const service::artifact::ArtifactService> artifacts;
  // A project's agents, over the one team list.
  std::shared_ptr<const service::project::ProjectAgentService> projectAgents;
  // A project's uploads below the upload root, and the directory it works in.
  std::shared_ptr<const service::project::UploadService> uploads;
  // The skill audit log's reader, the skill tests over the registry, and
  // the skill factory (absent without a provider).
  std::shared_ptr<const service::skill::SkillAuditService> skillAudit;
  std::shared_ptr<const service::skill::SkillTester> skillTester;
  std::shared_ptr<const service::skill::SkillFactory> skillFactory;
};

// The hub phase's: the WebSocket hub that serves /ws.
struct HubServices {
  std::shared_ptr<websocket::Server> hub;
};

// The workspace phase's: the workspace API (/api/saas/...), absent without
// a database but for the runtime and the hotspot feed. Every workspace
// route checks its caller through workspaceAccess (saas_access.h); the
// runtime holds the server's model and sandbox as the settings last set
// them.
struct WorkspaceServices {
  std::shared_ptr<const service::workspace::model::WorkspaceRuntime> workspaceRuntime;
  std::shared_ptr<const service::workspace::access::WorkspaceAccess> workspaceAccess;
  std::shared_ptr<const service::workspace::access::BillingService> billing;
  std::shared_ptr<const service::workspace::model::ModelBindingService> modelBindings;
  // The stores of the workspace record families (brands, plans, ...).
  std::shared_ptr<const repository::RecordStores> records;
  // The model route table (the services make their model calls through it).
  std::shared_ptr<const service::workspace::model::WorkspaceLLM> workspaceLLM;
  // The model calls each workspace's routes may hold at once (addModelRoute).
  std::shared_ptr<service::workspace::model::ModelCallSlots> modelCallSlots;
  // Local accounts with their sessions, and the caller's workspaces.
  std::shared_ptr<const service::workspace::access::AuthService> auth;
  std::shared_ptr<const service::workspace::access::WorkspaceService> workspaces;
  std::shared_ptr<const service::workspace::trends::TrendService> trends;
  // The refresh over the trends, the hotspot feed and the simulator.
  std::shared_ptr<const service::workspace::trends::TrendRefresher> trendRefresh;
  // The dashboard and the content metrics' totals.
  std::shared_ptr<const service::workspace::delivery::DashboardService> dashboard;
  // The server's own hotspot feed (GET /api/hotspots/query), with or
  // without a database.
  std::shared_ptr<const service::workspace::trends::HotspotQueryService> hotspots;
  // The social operations console's summary, advice and data desk.
  std::shared_ptr<const service::workspace::delivery::SocialOpsService> socialOps;
  // The publish jobs with their manual packages, submissions and metrics.
  std::shared_ptr<const service::workspace::delivery::PublishJobService> publishJobs;
  // Trends turned into content plans, drafts and publish jobs.
  std::shared_ptr<const service::workspace::delivery::TrendContentService> trendContent;
  // The video factory and the video tasks' stage reviews.
  std::shared_ptr<const service::workspace::delivery::VideoFactoryService> videoFactory;
  // What the record families do beyond the family routes: plans counted
  // and assets drafted, leads counted and answered, comments filed and
  // answered, playbooks run, service orders taken and carried out.
  std::shared_ptr<const service::workspace::delivery::ContentDraftService> contentDrafts;
  std::shared_ptr<const service::workspace::delivery::LeadService> leads;
  std::shared_ptr<const service::workspace::delivery::PlatformCommentService> platformComments;
  std::shared_ptr<const service::workspace::delivery::PlaybookService> playbooks;
  std::shared_ptr<const service::workspace::delivery::AgentServiceOrders> agentServiceOrders;
};

// The settings phase's.
struct SettingsServices {
  // The language-model settings and the sandbox directory at run time;
  // absent without a provider, and then there are no settings routes.
  std::shared_ptr<service::settings::LLMSettingsService> llmSettings;
  // The coordinator's persona.
  std::shared_ptr<const service::settings::CoordinatorPersona> coordinatorPersona;
  // The stored skills kept in step with the registry, and their versions.
  std::shared_ptr<const service::skill::SkillCatalog> skillCatalog;
  std::shared_ptr<const service::skill::SkillVersions> skillVersions;
  // The skill market, its installs and what of it is stored.
  std::shared_ptr<const service::skill::MarketService> market;
  // The soul market's personas, loaded before the server listens.
  std::shared_ptr<const service::soul::SoulMarket> souls;
  // The teams' stored agents; absent, the teams show their configured members only.
  std::shared_ptr<const service::devteam::TeamMembers> teamMembers;
  // Workflow definitions, project assignments and runs.
  std::shared_ptr<service::workflow::WorkflowService> workflows;
  // The projects and their sandboxes below the start-up sandbox directory.
  std::shared_ptr<const service::project::ProjectService> projects;
  // The tasks table as clients see it at /tasks.
  std::shared_ptr<const service::task::TaskService> tasks;
};

// Each of Slices, copied from what holds them all (the server's components).
template <class... Slices>
struct SliceSet : Slices... {
  SliceSet() = default;
  template <class Wired>
  explicit SliceSet(const Wired& wired) : Slices(wired)... {}
};

using RouteSlices = SliceSet<StorageServices, ExperienceServices, CollaborationServices, HubServices,
                             WorkspaceServices, SettingsServices>;

// What every resource's register function builds its handler from: every
// slice, the loaded configuration, the logger and the outside hosts.
struct Services : RouteSlices {
  // No services: each resource registers what it can without them.
  explicit Services(const config::Config& config, platform::Logger logger = {})
      : config(config), logger(std::move(logger)) {}
  // Every slice of what the wiring built.
  template <class Wired>
  Services(const config::Config& config, const Wired& wired, platform::Logger logger)
      : RouteSlices(wired), config(config), logger(std::move(logger)) {}

  const config::Config& config;
  platform::Logger logger;
  // The outside hosts.
  std::reference_wrapper<const platform::Endpoints> endpoints = platform::processEndpoints();
};

}  // namespace orbilune::handler
