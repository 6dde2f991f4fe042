/*
 * Answers requests for a workspace's publish jobs: list, create, patch, submit and metrics
 * reports. No record family is involved here; each method takes the workspace id from the request,
 * adds the job id and bound body where the route has them, and makes one call on the publish job
 * service. A body that fails to bind ends the request before the service is reached, and a service
 * error is turned into an answer by failure(). The rules on job states therefore live in the
 * service, not in these methods.
 */
#include "internal/handler/saas_publish_jobs.h"

#include <memory>
#include <string>
#include <utility>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/saas_access.h"
#include "internal/handler/saas_publish_jobs_wire.h"
#include "internal/handler/saas_route.h"
#include "internal/handler/services.h"
#include "internal/service/workspace/delivery/publish_jobs.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

class SaaSPublishJobHandler {
 public:
  explicit SaaSPublishJobHandler(std::shared_ptr<const service::workspace::delivery::PublishJobService> jobs);

  // /api/saas/workspaces/:workspaceId/publish-jobs, /publish-jobs/:jobId,
  // /publish-jobs/:jobId/submit and /publish-jobs/:jobId/metrics
  platform::Result<void> ListPublishJobs(platform::http::Ctx& c) const;
  platform::Result<void> CreatePublishJob(platform::http::Ctx& c) const;
  platform::Result<void> UpdatePublishJob(platform::http::Ctx& c) const;
  platform::Result<void> SubmitPublishJob(platform::http::Ctx& c) const;
  platform::Result<void> RecordPublishMetrics(platform::http::Ctx& c) const;

 private:
  // Never checked in the methods, so it must not be null; registration ensures that before it
  // builds the handler.
  std::shared_ptr<const service::workspace::delivery::PublishJobService> jobs_;
};

}  // namespace

SaaSPublishJobHandler::SaaSPublishJobHandler(std::shared_ptr<const workspace::delivery::PublishJobService> jobs)
    : jobs_(std::move(jobs)) {}

Result<void> SaaSPublishJobHandler::ListPublishJobs(http::Ctx& c) const {
  // A missing filter is passed as an empty text, so the service cannot tell "?publish_status="
  // from no publish_status at all.
  auto rows = jobs_->list(c.context(), workspaceIdOf(c), c.query("publish_status").value_or(""),
                          c.query("review_status").value_or(""));
  if (!rows) return platform::fail(failure(rows.error()));
  return answerDataList(c, 200, *rows);
}

// The bound body carries scheduled_at as text, so a malformed time passes binding and is refused
// by the service instead.
Result<void> SaaSPublishJobHandler::CreatePublishJob(http::Ctx& c) const {
  auto req = bindBody<CreatePublishJobRequest>(c, "handler.CreatePublishJobRequest");
  if (!req) return platform::fail(req.error());
  auto job = jobs_->create(c.context(), workspaceIdOf(c), std::move(*req));
  if (!job) return platform::fail(failure(job.error()));
  return answerDataRecord(c, 201, *job);
}

// The body's table leaves out brand, plan, asset, platform and content type as well as the
// approval and publication times, so a patch cannot set them by these names. The job id comes from
// the path, never from the body.
Result<void> SaaSPublishJobHandler::UpdatePublishJob(http::Ctx& c) const {
  auto req = bindBody<UpdatePublishJobRequest>(c, "handler.UpdatePublishJobRequest");
  if (!req) return platform::fail(req.error());
  auto job = jobs_->update(c.context(), workspaceIdOf(c), std::string(c.param("jobId")), std::move(*req));
  if (!job) return platform::fail(failure(job.error()));
  return answerDataRecord(c, 200, *job);
}

Result<void> SaaSPublishJobHandler::SubmitPublishJob(http::Ctx& c) const {
  auto req = bindBody<SubmitPublishJobRequest>(c, "handler.SubmitPublishJobRequest");
  if (!req) return platform::fail(req.error());
  // Only the external publish id is taken from the body; the job itself is named by the path and
  // looked up within the workspace id passed beside it.
  auto submitted = jobs_->submit(c.context(), workspaceIdOf(c), std::string(c.param("jobId")), req->ExternalPublishID);
  if (!submitted) return platform::fail(failure(submitted.error()));
  return answerDataRecord(c, 200, *submitted);
}

Result<void> SaaSPublishJobHandler::RecordPublishMetrics(http::Ctx& c) const {
  auto req = bindBody<RecordPublishMetricsRequest>(c, "handler.RecordPublishMetricsRequest");
  if (!req) return platform::fail(req.error());
  // The report is passed without a move, unlike the create and patch bodies, so it stays usable
  // after the call.
  auto recorded = jobs_->recordMetrics(c.context(), workspaceIdOf(c), std::string(c.param("jobId")), *req);
  if (!recorded) return platform::fail(failure(recorded.error()));
  return answerDataRecord(c, 200, *recorded);
}

void registerSaaSPublishJobRoutes(http::Router& router, const Services& services) {
  // The service is the handler's one dependency, so unlike the record-family handlers this one
  // does not ask for the record stores.
  if (!services.workspaceAccess || !services.publishJobs) return;
  const auto h = std::make_shared<const SaaSPublishJobHandler>(services.publishJobs);
  addWorkspaceRoute(router, services, h, Access::member,
                    "GET", "publish-jobs", &SaaSPublishJobHandler::ListPublishJobs);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "publish-jobs", &SaaSPublishJobHandler::CreatePublishJob);
  addWorkspaceRoute(router, services, h, Access::member,
                    "PATCH", "publish-jobs/:jobId", &SaaSPublishJobHandler::UpdatePublishJob);
  // Submit and metrics are POST paths below a job's id, apart from the PATCH on the job itself,
  // and the ":jobId" name in all three must match the one the methods read.
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "publish-jobs/:jobId/submit", &SaaSPublishJobHandler::SubmitPublishJob);
  addWorkspaceRoute(router, services, h, Access::member,
                    "POST", "publish-jobs/:jobId/metrics", &SaaSPublishJobHandler::RecordPublishMetrics);
}

}  // namespace orbilune::handler
