#pragma once
// GET /api/hotspots/query: the server's own hotspot feed for other servers.
// It takes no session; the trend_data block's API key admits the caller.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class HotspotQueryService;
}

namespace orbilune::handler {

struct Services;

class SaaSHotspotHandler {
 public:
  explicit SaaSHotspotHandler(std::shared_ptr<const service::workspace::HotspotQueryService> hotspots);

  // 400 without workspace_id, then 401 without the right key.
  platform::Result<void> QueryDemoHotspots(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::HotspotQueryService> hotspots_;
};

// The query route, reachable by remote peers; none without its service.
void registerSaaSHotspotRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
