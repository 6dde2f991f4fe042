#pragma once
// A workspace's publish jobs: one piece of content on its way to one
// platform, with a review status, a publish status and the manual publish
// package a person posts from. Nothing is posted by the server: submitting
// an approved job hands it to the account's connector, which answers that
// the user publishes by hand; metrics reports replace the job's snapshot and
// add a content metric reading for its asset. Jobs are never deleted.
//
// Each change reads, changes and writes the whole row inside one immediate
// transaction, so two overlapping changes (a patch and a stage review, say)
// follow each other instead of the later undoing the earlier.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/content_metric.h"
#include "internal/model/content_plan.h"
#include "internal/model/publish_job.h"
#include "internal/repository/delivery_repository.h"
#include "internal/service/social/platform_connector.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::delivery {

// Create: the platform is the empty text.
const platform::Error& ErrPublishPlatformRequired();
// Create, update: a scheduled_at that is not RFC 3339.
const platform::Error& ErrScheduledAtNotRFC3339();
// Metrics: a recorded_at that is not RFC 3339.
const platform::Error& ErrRecordedAtNotRFC3339();
// Update, submit, metrics: no such job in the workspace.
const platform::Error& ErrPublishJobNotFound();
// Submit of a job not approved: social::ErrPublishJobNotApproved().

// A new job: the job's own fields, the scheduled time as RFC 3339 text
// (absent or empty: none); the id, workspace and created and updated times
// are the service's, the rest stored as given (the route binds no external
// id, metrics, sync status, error or review and publication times).
// Texts are stored as sent (nothing trimmed or looked up), empty statuses
// and content type take their defaults, a blank package is built from the
// job.
struct NewPublishJob : orbilune::model::PublishJob {
  std::optional<std::string> ScheduledAtText;
};

// A patch of the job's own fields: a non-empty text (account, title,
// caption, media path, tags, statuses, package, external id, metrics
// snapshot, comment sync status) replaces the stored one; the last error is
// always replaced, so a patch without it clears it; a scheduled time as
// RFC 3339 text, absent or empty keeping the stored one. The brand, plan,
// asset, platform and content type never change.
struct PublishJobChange : orbilune::model::PublishJob {
  std::optional<std::string> ScheduledAtText;
};

// One metrics report; the counters are stored as sent, negatives included.
// The field table is the metrics route's body.
struct PublishMetricsReport {
  int64_t views = 0, likes = 0, comments = 0, saves = 0, shares = 0, leads = 0;
  std::string recordedAt;  // RFC 3339, its offset kept; empty: now

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = PublishMetricsReport;
    return std::tuple{json::field("views", &R::views),       json::field("likes", &R::likes),
                      json::field("comments", &R::comments), json::field("saves", &R::saves),
                      json::field("shares", &R::shares),     json::field("leads", &R::leads),
                      json::field("recorded_at", &R::recordedAt)};
  }
};

struct SubmittedPublishJob {
  orbilune::model::PublishJob Job;
  social::PublishResult Result;
  std::string Message;

  static constexpr auto fields() {
    namespace json = platform::json;
    using S = SubmittedPublishJob;
    return std::tuple{json::field("job", &S::Job), json::field("result", &S::Result),
                      json::field("message", &S::Message)};
  }
};

struct RecordedPublishMetrics {
  orbilune::model::PublishJob Job;
  std::optional<orbilune::model::ContentMetric> Metric;  // none when the job has no asset

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = RecordedPublishMetrics;
    return std::tuple{json::field("job", &R::Job), json::field("metric", &R::Metric)};
  }
};

// The package text of job from the records it names (empty records where it
// names none or they were not found): lines joined by "\n", none after the
// last. The first non-empty of several values is the first of non-zero
// length; nothing is trimmed.
std::string manualPublishPackageText(const orbilune::model::PublishJob& job, const orbilune::model::Brand& brand,
                                     const orbilune::model::ContentPlan& plan,
                                     const orbilune::model::ContentAsset& asset);

// {"comments":..,"leads":..,"likes":..,"saves":..,"shares":..,"views":..}
std::string metricsSnapshotText(const PublishMetricsReport& report);

class PublishJobService {
 public:
  PublishJobService(std::shared_ptr<repository::DeliveryRepository> rows,
                    std::shared_ptr<const platform::WallClock> clock);

  // The workspace's jobs, newest first, with exactly that publish and review
  // status when the filter is not empty.
  platform::Result<std::vector<orbilune::model::PublishJob>> list(const platform::Context& ctx,
                                                                  const std::string& workspaceID,
                                                                  const std::string& publishStatus,
                                                                  const std::string& reviewStatus) const;
  platform::Result<orbilune::model::PublishJob> create(const platform::Context& ctx, const std::string& workspaceID,
                                                       NewPublishJob req) const;
  // A job another route built whole (its workspace and times set), stored
  // with a new id, its package built when blank and the column defaults
  // filled in.
  platform::Result<orbilune::model::PublishJob> store(const platform::Context& ctx,
                                                      orbilune::model::PublishJob job) const;
  platform::Result<orbilune::model::PublishJob> update(const platform::Context& ctx, const std::string& workspaceID,
                                                       const std::string& jobID, PublishJobChange change) const;
  // Hands an approved job to its account's connector (a transient "manual"
  // account when it names none or none is found); a post id of the caller
  // makes it "submitted".
  platform::Result<SubmittedPublishJob> submit(const platform::Context& ctx, const std::string& workspaceID,
                                               const std::string& jobID,
                                               const std::string& externalPublishID) const;
  // The job's snapshot replaced and saved first; then, when the job names an
  // asset, one content metric reading (its failure comes after the save).
  platform::Result<RecordedPublishMetrics> recordMetrics(const platform::Context& ctx,
                                                         const std::string& workspaceID, const std::string& jobID,
                                                         const PublishMetricsReport& report) const;

  // The package of job, its asset, brand and plan read within the
  // workspace; a lookup that fails counts as an empty record, so this
  // never fails.
  std::string buildManualPublishPackage(const platform::Context& ctx, const std::string& workspaceID,
                                        const orbilune::model::PublishJob& job) const;

 private:
  std::string packageVia(repository::DeliveryStore& store, const platform::Context& ctx, const std::string& workspaceID,
                         const orbilune::model::PublishJob& job) const;

  std::shared_ptr<repository::DeliveryRepository> rows_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace orbilune::service::workspace::delivery
