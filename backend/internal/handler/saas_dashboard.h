#pragma once
// The delivery dashboard and the content metrics of a workspace: the
// dashboard's counts, readiness and export evidence, the readings of content
// assets (listed and added) and their totals. Any member of the workspace
// may use every route.

#include <memory>

#include "internal/handler/record_family.h"
#include "internal/handler/saas_dashboard_wire.h"
#include "internal/model/content_asset.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class DashboardService;
class RecordStores;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSDashboardHandler {
 public:
  SaaSDashboardHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                       const service::workspace::RecordStores& stores,
                       std::shared_ptr<const service::workspace::DashboardService> dashboard);

  // GET /api/saas/workspaces/:workspaceId/dashboard: never fails past the access check.
  platform::Result<void> GetDashboard(platform::http::Ctx& c) const;
  // GET .../content-metrics (?asset_id=), latest reading first
  platform::Result<void> ListContentMetrics(platform::http::Ctx& c) const;
  // POST .../content-metrics: 201 with the stored reading
  platform::Result<void> CreateContentMetric(platform::http::Ctx& c) const;
  // GET .../content-analytics
  platform::Result<void> GetContentAnalytics(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::DashboardService> dashboard_;
  family::RecordFamilyRoutes<ContentMetricFamily> metrics_;
  service::workspace::WorkspaceRecords<model::ContentAsset> assets_;
};

// The dashboard route; the three metrics routes (two calls, for the route
// table's order). Reachable by remote peers; none without the workspace
// services.
void registerSaaSDashboardRoutes(platform::http::Router& router, const Services& services);
void registerSaaSContentMetricRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
