#pragma once
// A workspace's publish jobs: listed (?publish_status=, ?review_status=),
// created with their manual publish package, patched, submitted to the
// account's connector once approved, and given metrics reports.

#include <memory>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
class Router;
}  // namespace orbilune::platform::http
namespace orbilune::service::workspace {
class PublishJobService;
class WorkspaceAccess;
}  // namespace orbilune::service::workspace

namespace orbilune::handler {

struct Services;

class SaaSPublishJobHandler {
 public:
  SaaSPublishJobHandler(std::shared_ptr<const service::workspace::WorkspaceAccess> access,
                        std::shared_ptr<const service::workspace::PublishJobService> jobs);

  // /api/saas/workspaces/:workspaceId/publish-jobs, /publish-jobs/:jobId,
  // /publish-jobs/:jobId/submit and /publish-jobs/:jobId/metrics
  platform::Result<void> ListPublishJobs(platform::http::Ctx& c) const;
  platform::Result<void> CreatePublishJob(platform::http::Ctx& c) const;
  platform::Result<void> UpdatePublishJob(platform::http::Ctx& c) const;
  platform::Result<void> SubmitPublishJob(platform::http::Ctx& c) const;
  platform::Result<void> RecordPublishMetrics(platform::http::Ctx& c) const;

 private:
  std::shared_ptr<const service::workspace::WorkspaceAccess> access_;
  std::shared_ptr<const service::workspace::PublishJobService> jobs_;
};

// The five publish job routes, reachable by remote peers; none without the
// workspace services.
void registerSaaSPublishJobRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
