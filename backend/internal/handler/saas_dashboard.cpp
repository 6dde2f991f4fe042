/*
 * Serves a workspace's dashboard, its content metric readings and their totals. The dashboard and
 * the totals come from the dashboard service, while readings are listed and stored through a
 * record family object. Adding a reading has its own path, because the asset it belongs to must
 * first be found in the same workspace. Both register functions build their handler through one
 * helper, which yields nothing when a needed service is absent.
 */
#include "internal/handler/saas_dashboard.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/record_family.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_dashboard_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/model/content_asset.h"
#include "internal/repository/record_family.h"
#include "internal/service/workspace/delivery/dashboard_service.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

// Stands in for the platform of a reading that was sent without one.
constexpr std::string_view kManualPlatform = "manual";

namespace {

class SaaSDashboardHandler {
 public:
  SaaSDashboardHandler(const repository::RecordStores& stores,
                       std::shared_ptr<const service::workspace::delivery::DashboardService> dashboard);

  // GET /api/saas/workspaces/:workspaceId/dashboard: never fails past the access check.
  platform::Result<void> GetDashboard(platform::http::Ctx& c) const;
  // GET .../content-metrics (?asset_id=), latest reading first
  platform::Result<void> ListContentMetrics(platform::http::Ctx& c) const;
  // POST .../content-metrics: 201 with the stored reading
  platform::Result<void> CreateContentMetric(platform::http::Ctx& c) const;
  // GET .../content-analytics
  platform::Result<void> GetContentAnalytics(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::delivery::DashboardService> dashboard_;
  // ContentMetricFamily declares no create or update request, so this object is used only to list
  // and to store.
  family::RecordFamilyRoutes<ContentMetricFamily> metrics_;
  // Read only, to check that a new reading's asset exists; nothing is written through it.
  repository::WorkspaceRecords<model::ContentAsset> assets_;
};

}  // namespace

SaaSDashboardHandler::SaaSDashboardHandler(const repository::RecordStores& stores,
                                           std::shared_ptr<const workspace::delivery::DashboardService> dashboard)
    : dashboard_(std::move(dashboard)),
      metrics_(stores.of<model::ContentMetric>()),
      assets_(stores.of<model::ContentAsset>()) {}

Result<void> SaaSDashboardHandler::GetDashboard(http::Ctx& c) const {
  return answerDataRecord(c, 200, dashboard_->dashboard(c.context(), workspaceIdOf(c)));
}

Result<void> SaaSDashboardHandler::ListContentMetrics(http::Ctx& c) const { return metrics_.list(c); }

// The order of the checks decides which refusal a caller sees: body, asset_id, asset lookup, then
// time. A request with both an unknown asset and a bad recorded_at therefore gets the 404, not the
// 400.
Result<void> SaaSDashboardHandler::CreateContentMetric(http::Ctx& c) const {
  auto req = bindBody<CreateContentMetricRequest>(c, "handler.CreateContentMetricRequest");
  if (!req) return platform::fail(req.error());
  if (req->AssetID.empty()) return platform::fail(refuse(400, "asset_id is required"));
  const std::string workspaceID = workspaceIdOf(c);
  // Whatever keeps the asset from being read, the caller sees it as missing.
  auto asset = assets_.find(c.context(), workspaceID, req->AssetID);
  // Two cases end here: the lookup itself failed, or it succeeded and found no such asset in this
  // workspace.
  if (!asset || !*asset) return platform::fail(refuse(404, "content asset not found"));

  // The time text belongs to the request type alone and would not survive the cast below, which
  // keeps just the ContentMetric part.
  const std::optional<std::string> recordedAt = std::move(req->RecordedAtText);
  // Moves the metric's fields out of the request, so req must not be read after this line.
  model::ContentMetric rec = std::move(static_cast<model::ContentMetric&>(*req));
  if (rec.Platform.empty()) rec.Platform = std::string(kManualPlatform);
  // An absent or empty time skips the parsing and leaves RecordedAt zero, which stampCreated later
  // replaces with the time of storing.
  if (recordedAt && !recordedAt->empty()) {
    auto at = model::DateTime::parseRFC3339(*recordedAt);
    if (!at) return platform::fail(refuse(400, "recorded_at must be RFC3339"));
    // Stored in UTC whatever offset was sent: 10:00+02:00 becomes 08:00.
    rec.RecordedAt = at->utc();
  }
  auto stored = metrics_.store(c.context(), workspaceID, std::move(rec));
  if (!stored) return platform::fail(failure(stored.error()));
  return answerDataRecord(c, 201, *stored);
}

// Unlike the dashboard, the totals can fail, so the result is checked before it is answered.
Result<void> SaaSDashboardHandler::GetContentAnalytics(http::Ctx& c) const {
  auto totals = dashboard_->contentAnalytics(c.context(), workspaceIdOf(c));
  if (!totals) return platform::fail(failure(totals.error()));
  return answerDataRecord(c, 200, *totals);
}

namespace {

// Returns null unless access, stores and dashboard service are all present. The check must come
// before the dereference of records.
std::shared_ptr<const SaaSDashboardHandler> dashboardHandler(const Services& services) {
  if (!services.workspaceAccess || !services.records || !services.dashboard) return nullptr;
  return std::make_shared<const SaaSDashboardHandler>(*services.records,
                                                      services.dashboard);
}

}  // namespace

void registerSaaSDashboardRoutes(http::Router& router, const Services& services) {
  const auto h = dashboardHandler(services);
  if (!h) return;
  addWorkspaceRoute(router, services, h, Access::member, "GET", "dashboard", &SaaSDashboardHandler::GetDashboard);
}

// Adds the two metric routes and the totals, with a handler separate from the dashboard route's.
void registerSaaSContentMetricRoutes(http::Router& router, const Services& services) {
  const auto h = dashboardHandler(services);
  if (!h) return;
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "content-metrics", &SaaSDashboardHandler::ListContentMetrics);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "content-metrics", &SaaSDashboardHandler::CreateContentMetric);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "content-analytics", &SaaSDashboardHandler::GetContentAnalytics);
}

}  // namespace orbilune::handler
