#include "internal/handler/saas_social_ops.h"

#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_download_sources.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/saas_video.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/social_ops.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

SaaSSocialOpsHandler::SaaSSocialOpsHandler(std::shared_ptr<const workspace::WorkspaceAccess> access,
                                           std::shared_ptr<const workspace::SocialOpsService> socialOps,
                                           config::DownloadsConfig downloads)
    : access_(std::move(access)), socialOps_(std::move(socialOps)), downloads_(std::move(downloads)) {}

Result<void> SaaSSocialOpsHandler::GetSocialOpsSummary(http::Ctx& c) const {
  if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
  return answerDataRecord(c, 200, socialOps_->summary(c.context(), workspaceIdOf(c)));
}

Result<void> SaaSSocialOpsHandler::GetAIAdvice(http::Ctx& c) const {
  if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
  auto advice = socialOps_->buildAIAdvice(c.context(), workspaceIdOf(c));
  if (!advice) return platform::fail(refuse(500, advice.error().message()));
  return answerDataList(c, 200, *advice);
}

Result<void> SaaSSocialOpsHandler::GetDependencyDownloadSources(http::Ctx& c) const {
  if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
  return answerDataRecord(c, 200, dependencyDownloadSources(downloads_));
}

Result<void> SaaSSocialOpsHandler::GetSocialDataDesk(http::Ctx& c) const {
  if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
  auto desk = socialOps_->dataDesk(c.context(), workspaceIdOf(c));
  if (!desk) return platform::fail(refuse(500, desk.error().message()));
  return answerDataRecord(c, 200, *desk);
}

void registerSaaSSocialOpsRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.socialOps) return;
  const auto h = std::make_shared<const SaaSSocialOpsHandler>(services.workspaceAccess, services.socialOps,
                                                              services.config.downloads);
  addWorkspaceRoute(router, h, "GET", "social-ops/summary", &SaaSSocialOpsHandler::GetSocialOpsSummary);
  addWorkspaceRoute(router, h, "GET", "social-ops/ai-advice", &SaaSSocialOpsHandler::GetAIAdvice);
  // The video routes sit here in the route table, between the advice and
  // the download sources.
  registerSaaSVideoRoutes(router, services);
  addWorkspaceRoute(router, h, "GET", "social-ops/dependency-download-sources",
                    &SaaSSocialOpsHandler::GetDependencyDownloadSources);
  addWorkspaceRoute(router, h, "GET", "social-ops/data-desk", &SaaSSocialOpsHandler::GetSocialDataDesk);
}

}  // namespace orbilune::handler
