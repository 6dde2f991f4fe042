/*
 * Answers the hotspot query in three steps: check the workspace parameter, check the API key, then
 * have the service make the items and wrap them in the wire record. The handler holds nothing but
 * a shared pointer to a const service, so requests share no state that it changes itself.
 */
#include "internal/handler/saas_hotspots.h"

#include <memory>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/saas_hotspots_wire.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/trends/hotspot_query.h"
#include "internal/service/workspace/trends/trend_rules.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/utf8.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

class SaaSHotspotHandler {
 public:
  explicit SaaSHotspotHandler(std::shared_ptr<const service::workspace::trends::HotspotQueryService> hotspots);

  // 400 without workspace_id, then 401 without the right key.
  platform::Result<void> QueryDemoHotspots(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::trends::HotspotQueryService> hotspots_;
};

}  // namespace

SaaSHotspotHandler::SaaSHotspotHandler(std::shared_ptr<const workspace::trends::HotspotQueryService> hotspots)
    : hotspots_(std::move(hotspots)) {}

Result<void> SaaSHotspotHandler::QueryDemoHotspots(http::Ctx& c) const {
  // Trimming serves this test only, so a value of blanks is refused like a missing one. The
  // workspace id is not passed on to the query below.
  if (platform::trimSpace(c.query("workspace_id").value_or("")).empty()) {
    return platform::fail(refuse(400, "workspace_id is required"));
  }
  // Both headers are handed over and the service decides which of them admits the caller. This
  // must come before the query, since the route is open to remote peers.
  if (!hotspots_->validTrendDataAPIKey(c.header("X-API-Key"), c.header("Authorization"))) {
    return platform::fail(refuse(401, "invalid hotspot API key"));
  }
  // A missing category becomes an empty text, while limit is passed as the query lookup returned
  // it, so the service can tell a missing limit from an empty one.
  workspace::trends::DemoHotspotAnswer made =
      hotspots_->queryDemoHotspots({.platforms = workspace::trends::trendPlatformsFromQuery(c.queryParams()),
                                    .category = c.query("category").value_or(""),
                                    .limit = c.query("limit")});
  // The items are moved out because the service's answer is not used again. Provider and source
  // status are left to the record's own defaults.
  return answer(c, 200, HotspotQueryResponse{.Data = std::move(made.Items), .GeneratedAt = made.GeneratedAt});
}

void registerSaaSHotspotRoutes(http::Router& router, const Services& services) {
  // The handler uses its pointer without a null test, so the route must not exist without the
  // service.
  if (!services.hotspots) return;
  const auto h = std::make_shared<const SaaSHotspotHandler>(services.hotspots);
  addRoute(router, "GET", "/api/hotspots/query", [h](http::Ctx& c) { return h->QueryDemoHotspots(c); })
      .allowRemotePeers();
}

}  // namespace orbilune::handler
