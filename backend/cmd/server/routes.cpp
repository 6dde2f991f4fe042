#include "cmd/server/routes.h"

#include "internal/handler/agency_agents_import_handler.h"
#include "internal/handler/agent_handler.h"
#include "internal/handler/artifact.h"
#include "internal/handler/audit.h"
#include "internal/handler/coordinator_soul.h"
#include "internal/handler/dev_team.h"
#include "internal/handler/experience.h"
#include "internal/handler/experience_lib.h"
#include "internal/handler/health.h"
#include "internal/handler/llm_config.h"
#include "internal/handler/market.h"
#include "internal/handler/project.h"
#include "internal/handler/project_agent.h"
#include "internal/handler/saas_agent_services.h"
#include "internal/handler/saas_auth.h"
#include "internal/handler/saas_billing.h"
#include "internal/handler/saas_content.h"
#include "internal/handler/saas_content_generate.h"
#include "internal/handler/saas_dashboard.h"
#include "internal/handler/saas_delivery.h"
#include "internal/handler/saas_hotspots.h"
#include "internal/handler/saas_leads.h"
#include "internal/handler/saas_model_binding.h"
#include "internal/handler/saas_model_routes.h"
#include "internal/handler/saas_platform_accounts.h"
#include "internal/handler/saas_platform_comments.h"
#include "internal/handler/saas_playbooks.h"
#include "internal/handler/saas_publish_jobs.h"
#include "internal/handler/saas_social_ops.h"
#include "internal/handler/saas_trend_content.h"
#include "internal/handler/saas_trend_refresh.h"
#include "internal/handler/saas_trends.h"
#include "internal/handler/saas_video.h"
#include "internal/handler/saas_workspaces.h"
#include "internal/handler/skill_factory_handler.h"
#include "internal/handler/skill_handler.h"
#include "internal/handler/skill_test_handler.h"
#include "internal/handler/skill_version_handler.h"
#include "internal/handler/soul_market_handler.h"
#include "internal/handler/task_handler.h"
#include "internal/handler/task_template_handler.h"
#include "internal/handler/upload.h"
#include "internal/handler/workflow_handler.h"
#include "pkg/platform/orm/db.h"
#include "pkg/websocket/hub_route.h"

namespace orbilune::server {

// Routes that a remote peer may reach declare it themselves
// (Route::allowRemotePeers): GET /api/hotspots/query, the account routes
// under /api/saas/auth/ but desktop-session, GET and POST
// /api/saas/workspaces and the workspace routes under
// /api/saas/workspaces/:workspaceId.
void registerRoutes(platform::http::Router& router, const handler::Services& services) {
  handler::registerHealthRoutes(router);
  websocket::registerHubRoute(router, services.hub);
  handler::registerAgentRoutes(router, services);
  handler::registerAgencyAgentsImportRoutes(router, services);
  handler::registerDevTeamRoutes(router, services);
  handler::registerSkillRoutes(router, services);
  handler::registerSkillVersionRoutes(router, services);
  handler::registerAuditRoutes(router, services);
  handler::registerExperienceRoutes(router, services);
  handler::registerExperienceLibRoutes(router, services);
  handler::registerSaaSAuthRoutes(router, services);
  handler::registerSaaSWorkspacesRoutes(router, services);
  handler::registerSaaSDashboardRoutes(router, services);
  handler::registerSaaSBillingRoutes(router, services);
  handler::registerSaaSModelBindingRoutes(router, services);
  handler::registerSaaSModelRouteRoutes(router, services);
  handler::registerSaaSContentRoutes(router, services);
  handler::registerSaaSContentGenerateRoutes(router, services);
  handler::registerSaaSDeliveryRoutes(router, services);
  handler::registerSaaSContentMetricRoutes(router, services);
  handler::registerSaaSLeadRoutes(router, services);
  handler::registerSaaSAgentRoleRoutes(router, services);
  handler::registerSaaSAgentServiceRoutes(router, services);
  handler::registerSaaSPersonaProfileRoutes(router, services);
  handler::registerSaaSPlaybookRoutes(router, services);
  handler::registerSaaSHotspotRoutes(router, services);
  handler::registerSaaSSocialOpsRoutes(router, services);
  handler::registerSaaSVideoRoutes(router, services);
  handler::registerSaaSSocialDeskRoutes(router, services);
  handler::registerSaaSPlatformAccountRoutes(router, services);
  handler::registerSaaSTrendRoutes(router, services);
  handler::registerSaaSTrendRefreshRoutes(router, services);
  handler::registerSaaSTrendViewRoutes(router, services);
  handler::registerSaaSTrendContentRoutes(router, services);
  handler::registerSaaSPublishJobRoutes(router, services);
  handler::registerSaaSPlatformCommentRoutes(router, services);
  handler::registerProjectRoutes(router, services);
  handler::registerProjectAgentRoutes(router, services);
  handler::registerUploadRoutes(router, services);
  handler::registerArtifactRoutes(router, services);
  handler::registerTaskTemplateRoutes(router, services);
  handler::registerTaskRoutes(router, services);
  handler::registerMarketRoutes(router, services);
  handler::registerSoulMarketRoutes(router, services);
  handler::registerCoordinatorSoulRoutes(router, services);
  handler::registerSkillTestRoutes(router, services);
  handler::registerSkillFactoryRoutes(router, services);
  handler::registerWorkflowRoutes(router, services);
  handler::registerLLMConfigRoutes(router, services);
}

namespace {

// The handle's change counter, held weakly: the routes never keep the
// database open.
handler::DataVersion dataVersionOf(const std::weak_ptr<platform::orm::Db>& db) {
  if (db.expired()) return {};
  return [weak = db](const platform::Context& ctx)
             -> platform::Result<std::optional<uint32_t>> {
    const auto db = weak.lock();
    if (!db) return std::optional<uint32_t>();
    return db->changeCounter(ctx);
  };
}

}  // namespace

handler::Services routeServices(const Components& c, const config::Config& cfg, const platform::Logger& log) {
  return {.config = cfg,
          .logger = log,
          .hub = c.hub,
          .dataVersion = dataVersionOf(c.database),
          .agents = c.agentService,
          .agencyImport = c.agencyImport,
          .devTeams = c.devTeams,
          .teamMembers = c.teamMembers,
          .skillCatalog = c.skillCatalog,
          .skillVersions = c.skillVersions,
          .skillTester = c.skillTester,
          .skillFactory = c.skillFactory,
          .skillAudit = c.skillAudit,
          .experienceItems = c.experienceItems,
          .experienceLib = c.experienceLib,
          .market = c.marketSkills,
          .souls = c.souls,
          .artifacts = c.artifacts,
          .coordinatorPersona = c.coordinatorPersona,
          .workflows = c.workflows,
          .taskTemplates = c.taskTemplates,
          .tasks = c.tasks,
          .llmSettings = c.llmSettings,
          .projects = c.projects,
          .projectAgents = c.projectAgents,
          .uploads = c.uploads,
          .workspaceRuntime = c.workspaceRuntime,
          .workspaceAccess = c.workspaceAccess,
          .usage = c.usage,
          .billing = c.billing,
          .modelBindings = c.modelBindings,
          .records = c.records,
          .workspaceLLM = c.workspaceLLM,
          .modelCallSlots = c.modelCallSlots,
          .auth = c.auth,
          .workspaces = c.workspaces,
          .trends = c.trends,
          .trendRefresh = c.trendRefresh,
          .dashboard = c.dashboard,
          .hotspots = c.hotspots,
          .socialOps = c.socialOps,
          .publishJobs = c.publishJobs,
          .trendContent = c.trendContent,
          .videoFactory = c.videoFactory,
          .externalAgentClient = c.externalAgentClient};
}

}  // namespace orbilune::server
