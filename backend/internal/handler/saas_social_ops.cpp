/*
 * Answers four console requests about a workspace's social operations. Each request first passes
 * the member check that addWorkspaceRoute puts in front of the handler. Three handlers then hand
 * the path's workspace id to one shared service, and the fourth answers from the download settings
 * alone. Two register functions each build their own handler over the same service, and neither
 * needs the other to have run.
 */
#include "internal/handler/saas_social_ops.h"

#include <memory>
#include <utility>

#include "internal/config/config.h"
#include "internal/handler/answer.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_download_sources.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/delivery/social_ops.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

// Made as a shared const object in each register function. The route lambdas hold it, so it lives
// as long as they do.
class SaaSSocialOpsHandler {
 public:
  SaaSSocialOpsHandler(std::shared_ptr<const service::workspace::delivery::SocialOpsService> socialOps,
                       config::DownloadsConfig downloads);

  // GET /api/saas/workspaces/:workspaceId/social-ops/summary
  platform::Result<void> GetSocialOpsSummary(platform::http::Ctx& c) const;
  // GET /api/saas/workspaces/:workspaceId/social-ops/ai-advice
  platform::Result<void> GetAIAdvice(platform::http::Ctx& c) const;
  // GET /api/saas/workspaces/:workspaceId/social-ops/dependency-download-sources
  platform::Result<void> GetDependencyDownloadSources(platform::http::Ctx& c) const;
  // GET /api/saas/workspaces/:workspaceId/social-ops/data-desk
  platform::Result<void> GetSocialDataDesk(platform::http::Ctx& c) const;

 private:
  // Must be set: the handlers call through it without a null test, and the register functions add
  // no route without it.
  std::shared_ptr<const service::workspace::delivery::SocialOpsService> socialOps_;
  // As read at start-up.
  const config::DownloadsConfig downloads_;
};

}  // namespace

SaaSSocialOpsHandler::SaaSSocialOpsHandler(std::shared_ptr<const workspace::delivery::SocialOpsService> socialOps,
                                           config::DownloadsConfig downloads)
    : socialOps_(std::move(socialOps)), downloads_(std::move(downloads)) {}

Result<void> SaaSSocialOpsHandler::GetSocialOpsSummary(http::Ctx& c) const {
  // The summary goes straight into the answer with no failure branch here, unlike the advice and
  // the data desk, which are tested first.
  return answerDataRecord(c, 200, socialOps_->summary(c.context(), workspaceIdOf(c)));
}

Result<void> SaaSSocialOpsHandler::GetAIAdvice(http::Ctx& c) const {
  auto advice = socialOps_->buildAIAdvice(c.context(), workspaceIdOf(c));
  // The result holds a list only when it succeeded, so this test has to come before the
  // dereference below.
  if (!advice) return platform::fail(failure(advice.error()));
  return answerDataList(c, 200, *advice);
}

Result<void> SaaSSocialOpsHandler::GetDependencyDownloadSources(http::Ctx& c) const {
  // Neither the service nor the workspace id is used: the member check still applies, but each
  // workspace is answered from the same settings.
  return answerDataRecord(c, 200, dependencyDownloadSources(downloads_));
}

Result<void> SaaSSocialOpsHandler::GetSocialDataDesk(http::Ctx& c) const {
  auto desk = socialOps_->dataDesk(c.context(), workspaceIdOf(c));
  if (!desk) return platform::fail(failure(desk.error()));
  return answerDataRecord(c, 200, *desk);
}

void registerSaaSSocialOpsRoutes(http::Router& router, const Services& services) {
  // The admission step dereferences workspaceAccess on each request, so a missing service has to
  // stop registration here. The two paths are then not added at all.
  if (!services.workspaceAccess || !services.socialOps) return;
  // The handler gets its own copy of the download settings, so it does not refer back to services
  // for them once registration is over.
  const auto h = std::make_shared<const SaaSSocialOpsHandler>(services.socialOps,
                                                              services.config.downloads);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "social-ops/summary", &SaaSSocialOpsHandler::GetSocialOpsSummary);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "social-ops/ai-advice", &SaaSSocialOpsHandler::GetAIAdvice);
}

void registerSaaSSocialDeskRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.socialOps) return;
  const auto h = std::make_shared<const SaaSSocialOpsHandler>(services.socialOps,
                                                              services.config.downloads);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "social-ops/dependency-download-sources",
                    &SaaSSocialOpsHandler::GetDependencyDownloadSources);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "social-ops/data-desk", &SaaSSocialOpsHandler::GetSocialDataDesk);
}

}  // namespace orbilune::handler
