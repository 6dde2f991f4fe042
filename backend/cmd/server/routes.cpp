/*
 * Turns a list of registration functions into the routes of one router. routeTable builds the list
 * as a value, and registerRoutes walks it from front to back, handing the same router and the same
 * services to each row. A row keeps no link to the others, so a resource is added or taken out by
 * editing one row. The services have to be filled in before registerRoutes runs, since the rows
 * read them during that call and a handler whose services are missing gets no routes.
 */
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
#include "pkg/websocket/hub_route.h"

namespace orbilune::server {

// Routes that a remote peer may reach declare it themselves
// (Route::allowRemotePeers): GET /api/hotspots/query, the account routes
// under /api/saas/auth/ but desktop-session, GET and POST
// /api/saas/workspaces and the workspace routes under
// /api/saas/workspaces/:workspaceId.
RouteTable routeTable() {
  // A row is anything callable with a router and the services. The handler functions have that
  // signature and go in by address, while the first two rows are lambdas because their functions
  // take other arguments: the health routes need no services, and the hub route wants the hub
  // alone. The braces copy the rows into the vector, so each call returns a table of its own that
  // a caller may change or shorten without touching another caller's.
  return {
      [](platform::http::Router& router, const handler::Services&) { handler::registerHealthRoutes(router); },
      [](platform::http::Router& router, const handler::Services& services) {
        // Passes just the hub out of the services. It is read when the row runs, not when the
        // table is built, so the table can be made before the services exist.
        websocket::registerHubRoute(router, services.hub);
      },
      &handler::registerAgentRoutes,
      &handler::registerAgencyAgentsImportRoutes,
      &handler::registerDevTeamRoutes,
      &handler::registerSkillRoutes,
      &handler::registerSkillVersionRoutes,
      &handler::registerAuditRoutes,
      &handler::registerExperienceRoutes,
      &handler::registerExperienceLibRoutes,
      &handler::registerSaaSAuthRoutes,
      &handler::registerSaaSWorkspacesRoutes,
      &handler::registerSaaSDashboardRoutes,
      &handler::registerSaaSBillingRoutes,
      &handler::registerSaaSModelBindingRoutes,
      &handler::registerSaaSModelRouteRoutes,
      &handler::registerSaaSContentRoutes,
      &handler::registerSaaSContentGenerateRoutes,
      &handler::registerSaaSDeliveryRoutes,
      &handler::registerSaaSContentMetricRoutes,
      &handler::registerSaaSLeadRoutes,
      &handler::registerSaaSAgentRoleRoutes,
      &handler::registerSaaSAgentServiceRoutes,
      &handler::registerSaaSPersonaProfileRoutes,
      &handler::registerSaaSPlaybookRoutes,
      &handler::registerSaaSHotspotRoutes,
      &handler::registerSaaSSocialOpsRoutes,
      &handler::registerSaaSVideoRoutes,
      &handler::registerSaaSSocialDeskRoutes,
      &handler::registerSaaSPlatformAccountRoutes,
      &handler::registerSaaSTrendRoutes,
      &handler::registerSaaSTrendRefreshRoutes,
      &handler::registerSaaSTrendViewRoutes,
      &handler::registerSaaSTrendContentRoutes,
      &handler::registerSaaSPublishJobRoutes,
      &handler::registerSaaSPlatformCommentRoutes,
      &handler::registerProjectRoutes,
      &handler::registerProjectAgentRoutes,
      &handler::registerUploadRoutes,
      &handler::registerArtifactRoutes,
      &handler::registerTaskTemplateRoutes,
      &handler::registerTaskRoutes,
      &handler::registerMarketRoutes,
      &handler::registerSoulMarketRoutes,
      &handler::registerCoordinatorSoulRoutes,
      &handler::registerSkillTestRoutes,
      &handler::registerSkillFactoryRoutes,
      &handler::registerWorkflowRoutes,
      &handler::registerLLMConfigRoutes,
  };
}

void registerRoutes(platform::http::Router& router, const handler::Services& services, const RouteTable& table) {
  // The order of the rows is the order of registration. An exception thrown by a row leaves this
  // loop at once: routes of earlier rows stay on the router and later rows are not run. With the
  // default argument the table is built for this call and lives until the call returns.
  for (const auto& addRoutes : table) addRoutes(router, services);
}

}  // namespace orbilune::server
