#pragma once
// The request records of the publish job routes: a create and a patch are
// the service's inputs, bound through the job's own table (the brand, plan,
// asset, platform and content type are set on create only), and a metrics
// report is the service's report.

#include <string>
#include <tuple>

#include "internal/model/publish_job.h"
#include "internal/service/workspace/delivery/publish_jobs.h"
#include "pkg/platform/json/field.h"
#include "pkg/platform/json/projection.h"

namespace orbilune::handler {

// Both bodies read scheduled_at as text (null as absent), so a bad time has
// the service's refusal.
template <class R>
constexpr auto scheduledAtText() {
  return std::tuple{platform::json::field("scheduled_at", &R::ScheduledAtText)};
}

// POST publish-jobs: the job's own fields but those only a patch, a submit
// or a review sets.
struct CreatePublishJobRequest : service::workspace::delivery::NewPublishJob {
  static constexpr auto fields() {
    return std::tuple_cat(
        platform::json::without<model::PublishJob, "id", "workspace_id", "scheduled_at", "external_publish_id",
                                "metrics_snapshot", "comment_sync_status", "last_error", "approved_at",
                                "published_at", "created_at", "updated_at">(),
        scheduledAtText<CreatePublishJobRequest>());
  }
};

// PATCH publish-jobs/:jobId: the job's own fields but those set on create
// only (brand, plan, asset, platform, content type) and the review and
// publication times.
struct UpdatePublishJobRequest : service::workspace::delivery::PublishJobChange {
  static constexpr auto fields() {
    return std::tuple_cat(
        platform::json::without<model::PublishJob, "id", "workspace_id", "brand_id", "plan_id", "asset_id",
                                "platform", "content_type", "scheduled_at", "approved_at", "published_at",
                                "created_at", "updated_at">(),
        scheduledAtText<UpdatePublishJobRequest>());
  }
};

struct SubmitPublishJobRequest {
  std::string ExternalPublishID;

  static constexpr auto fields() {
    return std::tuple{platform::json::field("external_publish_id", &SubmitPublishJobRequest::ExternalPublishID)};
  }
};

// POST publish-jobs/:jobId/metrics: the service's report, bound through its
// own table.
using RecordPublishMetricsRequest = service::workspace::delivery::PublishMetricsReport;

}  // namespace orbilune::handler
