/*
 * Starts video productions for a workspace, lists and shows the resulting tasks, and records
 * reviews of their stages. Most of the work is in the video service; the trend content service is
 * used only to settle the brand a new production belongs to. Starting one is the longest path:
 * bind the body, look up the trend if one is named, settle the brand, then create the artifacts. A
 * failure at any step ends the request there.
 */
#include "internal/handler/saas_video.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/saas_video_wire.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/delivery/trend_content.h"
#include "internal/service/workspace/delivery/video_factory.h"
#include "internal/service/workspace/delivery/video_skills.h"
#include "internal/service/workspace/trends/trend_service.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

class SaaSVideoHandler {
 public:
  SaaSVideoHandler(std::shared_ptr<const service::workspace::delivery::VideoFactoryService> videos,
                   std::shared_ptr<const service::workspace::delivery::TrendContentService> content);

  platform::Result<void> GetVideoSkillCatalog(platform::http::Ctx& c) const;
  platform::Result<void> GenerateVideoFactory(platform::http::Ctx& c) const;
  platform::Result<void> ListVideoTasks(platform::http::Ctx& c) const;
  platform::Result<void> GetVideoTask(platform::http::Ctx& c) const;
  platform::Result<void> ReviewVideoTaskStage(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::delivery::VideoFactoryService> videos_;
  // Used only by GenerateVideoFactory, yet the register function asks for it before adding any of
  // the routes.
  std::shared_ptr<const service::workspace::delivery::TrendContentService> content_;
};

}  // namespace

SaaSVideoHandler::SaaSVideoHandler(std::shared_ptr<const workspace::delivery::VideoFactoryService> videos,
                                   std::shared_ptr<const workspace::delivery::TrendContentService> content)
    : videos_(std::move(videos)), content_(std::move(content)) {}

Result<void> SaaSVideoHandler::GetVideoSkillCatalog(http::Ctx& c) const {
  // The catalog comes from a free function without arguments, so neither the workspace nor the two
  // services play a part in it.
  return answerData(c, 200, workspace::delivery::videoSkillCatalog());
}

Result<void> SaaSVideoHandler::GenerateVideoFactory(http::Ctx& c) const {
  auto req = bindBody<GenerateVideoFactoryRequest>(c, "handler.GenerateVideoFactoryRequest");
  if (!req) return platform::fail(req.error());
  const std::string workspaceID = workspaceIdOf(c);
  std::optional<model::TrendItem> trend;
  // The trend is optional: a trend_id that is empty or only blanks skips the lookup and leaves
  // trend as nullopt. A named trend that cannot be found ends the request before the brand or the
  // artifacts are touched.
  if (!platform::trimSpace(req->TrendID).empty()) {
    auto found = videos_->findTrend(c.context(), workspaceID, req->TrendID);
    if (!found) return platform::fail(failure(found.error()));
    trend = std::move(*found);
  }
  // Read once and passed to both calls below, so the brand and the artifacts work from the same
  // moment.
  const model::DateTime now = videos_->now();
  auto brand = content_->ensureSocialBrand(c.context(), workspaceID, req->brandID, now);
  if (!brand) return platform::fail(failure(brand.error()));
  // The brand id was already read above, so the request can be moved here; neither req nor trend
  // may be read after this call.
  auto made = videos_->createArtifacts(c.context(), workspaceID, std::move(trend), std::move(*req), *brand, now);
  // Each failure of this step is answered as 400 with the service's own message, while the earlier
  // service errors go through failure.
  if (!made) return platform::fail(refuse(400, made.error().message()));
  return answerDataRecord(c, 201, *made);
}

Result<void> SaaSVideoHandler::ListVideoTasks(http::Ctx& c) const {
  auto tasks = videos_->list(c.context(), workspaceIdOf(c));
  if (!tasks) return platform::fail(failure(tasks.error()));
  return answerDataList(c, 200, *tasks);
}

Result<void> SaaSVideoHandler::GetVideoTask(http::Ctx& c) const {
  auto detail = videos_->detail(c.context(), workspaceIdOf(c), std::string(c.param("jobId")));
  if (!detail) return platform::fail(failure(detail.error()));
  return answerDataRecord(c, 200, *detail);
}

Result<void> SaaSVideoHandler::ReviewVideoTaskStage(http::Ctx& c) const {
  // The stage comes from the path and is tested before the body is bound, so a blank stage is
  // refused whatever the body holds. Its name is not compared with a list here; it goes on to
  // reviewStage.
  const std::string stage(platform::trimSpace(c.param("stage")));
  if (stage.empty()) return platform::fail(refuse(400, "stage is required"));
  auto req = bindBody<ReviewVideoStageRequest>(c, "handler.ReviewVideoStageRequest");
  if (!req) return platform::fail(req.error());
  std::string status(platform::trimSpace(req->Status));
  // A blank status counts as approval. After trimming, the comparison is exact: "
  // changes_requested " passes, "Approved" is refused with 400, and "  " becomes "approved".
  if (status.empty()) status = "approved";
  if (status != "approved" && status != "changes_requested") {
    return platform::fail(refuse(400, "status must be approved or changes_requested"));
  }
  // The service gets the trimmed stage, status and note. The note may be empty, as no test here
  // requires one.
  auto detail = videos_->reviewStage(c.context(), workspaceIdOf(c), std::string(c.param("jobId")), stage, status,
                                     std::string(platform::trimSpace(req->Note)));
  if (!detail) return platform::fail(failure(detail.error()));
  return answerDataRecord(c, 200, *detail);
}

void registerSaaSVideoRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.videoFactory || !services.trendContent) return;
  const auto h = std::make_shared<const SaaSVideoHandler>(services.videoFactory,
                                                          services.trendContent);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "social-ops/video-skill-catalog", &SaaSVideoHandler::GetVideoSkillCatalog);
  // An ordinary workspace route: it takes no model call slot and is not marked as calling outward.
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "social-ops/video-factory", &SaaSVideoHandler::GenerateVideoFactory);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "video-tasks", &SaaSVideoHandler::ListVideoTasks);
  addWorkspaceRoute(router, services, h, Access::member, "GET", "video-tasks/:jobId", &SaaSVideoHandler::GetVideoTask);
  // Both path names are read by ReviewVideoTaskStage through c.param, so a rename has to be made
  // in both places.
  addWorkspaceRoute(router, services, h, Access::member, "POST", "video-tasks/:jobId/stages/:stage/review",
                    &SaaSVideoHandler::ReviewVideoTaskStage);
}

}  // namespace orbilune::handler
