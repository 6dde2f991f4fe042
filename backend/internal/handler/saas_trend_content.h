#pragma once
// A trend turned into work: POST .../trends/:trendId/create-plan (a content
// plan) and .../trends/:trendId/generate-content (a plan, a drafted asset and
// a publish job pending review).

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class TrendContentService;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSTrendContentHandler {
 public:
  SaaSTrendContentHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                          std::shared_ptr<const service::workspace::TrendContentService> content);

  platform::Result<void> CreateContentPlanFromTrend(platform::http::Ctx& c) const;
  platform::Result<void> GenerateContentFromTrend(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::TrendContentService> content_;
};

// The two routes, reachable by remote peers; none without the workspace services.
void registerSaaSTrendContentRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
