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
#include "internal/service/social/platform_connector.h"
#include "internal/service/workspace/delivery/publish_jobs.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace http = platform::http;
namespace workspace = service::workspace;
using platform::Result;

namespace {

// A known refusal answers with its status, any other failure 500 with its text.
platform::Error publishJobFailure(const platform::Error& err) {
  for (const platform::Error* bad :
       {&workspace::delivery::ErrPublishPlatformRequired(), &workspace::delivery::ErrScheduledAtNotRFC3339(),
        &workspace::delivery::ErrRecordedAtNotRFC3339(), &service::social::ErrPublishJobNotApproved()}) {
    if (platform::is(err, *bad)) return refuse(400, err.message());
  }
  if (platform::is(err, workspace::delivery::ErrPublishJobNotFound())) return refuse(404, err.message());
  return failure(err);
}

class SaaSPublishJobHandler {
 public:
  SaaSPublishJobHandler(std::shared_ptr<const service::workspace::access::WorkspaceAccess> access,
                        std::shared_ptr<const service::workspace::delivery::PublishJobService> jobs);

  // /api/saas/workspaces/:workspaceId/publish-jobs, /publish-jobs/:jobId,
  // /publish-jobs/:jobId/submit and /publish-jobs/:jobId/metrics
  platform::Result<void> ListPublishJobs(platform::http::Ctx& c) const;
  platform::Result<void> CreatePublishJob(platform::http::Ctx& c) const;
  platform::Result<void> UpdatePublishJob(platform::http::Ctx& c) const;
  platform::Result<void> SubmitPublishJob(platform::http::Ctx& c) const;
  platform::Result<void> RecordPublishMetrics(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::access::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::delivery::PublishJobService> jobs_;
};

}  // namespace

SaaSPublishJobHandler::SaaSPublishJobHandler(std::shared_ptr<const workspace::access::WorkspaceAccess> access,
                                             std::shared_ptr<const workspace::delivery::PublishJobService> jobs)
    : access_(std::move(access)), jobs_(std::move(jobs)) {}

Result<void> SaaSPublishJobHandler::ListPublishJobs(http::Ctx& c) const {
  if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
  auto rows = jobs_->list(c.context(), workspaceIdOf(c), c.query("publish_status").value_or(""),
                          c.query("review_status").value_or(""));
  if (!rows) return platform::fail(publishJobFailure(rows.error()));
  return answerDataList(c, 200, *rows);
}

Result<void> SaaSPublishJobHandler::CreatePublishJob(http::Ctx& c) const {
  if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
  auto req = bindBody<CreatePublishJobRequest>(c, "handler.CreatePublishJobRequest");
  if (!req) return platform::fail(req.error());
  auto job = jobs_->create(c.context(), workspaceIdOf(c), std::move(*req));
  if (!job) return platform::fail(publishJobFailure(job.error()));
  return answerDataRecord(c, 201, *job);
}

Result<void> SaaSPublishJobHandler::UpdatePublishJob(http::Ctx& c) const {
  if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
  auto req = bindBody<UpdatePublishJobRequest>(c, "handler.UpdatePublishJobRequest");
  if (!req) return platform::fail(req.error());
  auto job = jobs_->update(c.context(), workspaceIdOf(c), std::string(c.param("jobId")), std::move(*req));
  if (!job) return platform::fail(publishJobFailure(job.error()));
  return answerDataRecord(c, 200, *job);
}

Result<void> SaaSPublishJobHandler::SubmitPublishJob(http::Ctx& c) const {
  if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
  auto req = bindBody<SubmitPublishJobRequest>(c, "handler.SubmitPublishJobRequest");
  if (!req) return platform::fail(req.error());
  auto submitted = jobs_->submit(c.context(), workspaceIdOf(c), std::string(c.param("jobId")), req->ExternalPublishID);
  if (!submitted) return platform::fail(publishJobFailure(submitted.error()));
  return answerDataRecord(c, 200, *submitted);
}

Result<void> SaaSPublishJobHandler::RecordPublishMetrics(http::Ctx& c) const {
  if (auto ok = requireWorkspaceAccess(c, *access_); !ok) return ok;
  auto req = bindBody<RecordPublishMetricsRequest>(c, "handler.RecordPublishMetricsRequest");
  if (!req) return platform::fail(req.error());
  auto recorded = jobs_->recordMetrics(c.context(), workspaceIdOf(c), std::string(c.param("jobId")), *req);
  if (!recorded) return platform::fail(publishJobFailure(recorded.error()));
  return answerDataRecord(c, 200, *recorded);
}

void registerSaaSPublishJobRoutes(http::Router& router, const Services& services) {
  if (!services.workspaceAccess || !services.publishJobs) return;
  const auto h = std::make_shared<const SaaSPublishJobHandler>(services.workspaceAccess, services.publishJobs);
  addWorkspaceRoute(router, h, "GET", "publish-jobs", &SaaSPublishJobHandler::ListPublishJobs);
  addWorkspaceRoute(router, h, "POST", "publish-jobs", &SaaSPublishJobHandler::CreatePublishJob);
  addWorkspaceRoute(router, h, "PATCH", "publish-jobs/:jobId", &SaaSPublishJobHandler::UpdatePublishJob);
  addWorkspaceRoute(router, h, "POST", "publish-jobs/:jobId/submit", &SaaSPublishJobHandler::SubmitPublishJob);
  addWorkspaceRoute(router, h, "POST", "publish-jobs/:jobId/metrics", &SaaSPublishJobHandler::RecordPublishMetrics);
}

}  // namespace orbilune::handler
