/*
 * Turns one trend of a workspace into a content plan or into generated content, each through a
 * POST that answers 201. Both handlers bind the body, hand it to the content service with the
 * workspace and trend ids, and turn the service's error or record into the answer. They differ in
 * registration: generation waits on a model, so it runs on the outbound pool under a per-workspace
 * limit, while planning is an ordinary workspace route.
 */
#include "internal/handler/saas_trend_content.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/saas_trend_content_wire.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/delivery/publish_jobs.h"
#include "internal/service/workspace/delivery/trend_content.h"
#include "internal/service/workspace/trends/trend_service.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

class SaaSTrendContentHandler {
 public:
  explicit SaaSTrendContentHandler(std::shared_ptr<const service::workspace::delivery::TrendContentService> content);

  platform::Result<void> CreateContentPlanFromTrend(platform::http::Ctx& c) const;
  platform::Result<void> GenerateContentFromTrend(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::delivery::TrendContentService> content_;
};

}  // namespace

SaaSTrendContentHandler::SaaSTrendContentHandler(
    std::shared_ptr<const workspace::delivery::TrendContentService> content)
    : content_(std::move(content)) {}

Result<void> SaaSTrendContentHandler::CreateContentPlanFromTrend(http::Ctx& c) const {
  auto req = bindBody<TrendToPlanRequest>(c, "handler.TrendToPlanRequest");
  // A binding error is passed on as it is; only service errors go through failure.
  if (!req) return platform::fail(req.error());
  // The request is moved into the service, so req must not be read after this call.
  auto made = content_->createPlan(c.context(), workspaceIdOf(c), std::string(c.param("trendId")),
                                   std::move(*req));
  if (!made) return platform::fail(failure(made.error()));
  return answerDataRecord(c, 201, *made);
}

// When model call slots are set, addModelRoute takes one before this method runs and holds it
// until the method returns.
Result<void> SaaSTrendContentHandler::GenerateContentFromTrend(http::Ctx& c) const {
  auto req = bindBody<GenerateTrendContentRequest>(c, "handler.GenerateTrendContentRequest");
  if (!req) return platform::fail(req.error());
  auto made = content_->generateContent(c.context(), workspaceIdOf(c), std::string(c.param("trendId")),
                                        std::move(*req));
  if (!made) return platform::fail(failure(made.error()));
  return answerDataRecord(c, 201, *made);
}

void registerSaaSTrendContentRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.trendContent) return;
  const auto h = std::make_shared<const SaaSTrendContentHandler>(services.trendContent);
  addWorkspaceRoute(router, services, h, Access::member, "POST", "trends/:trendId/create-plan",
                    &SaaSTrendContentHandler::CreateContentPlanFromTrend);
  // Past the workspace's share the caller gets the busy answer before the handler is entered, so
  // no body is bound and the service is not called.
  addModelRoute(router, services, h, Access::member, "POST", "trends/:trendId/generate-content",
                    &SaaSTrendContentHandler::GenerateContentFromTrend);
}

}  // namespace orbilune::handler
