#pragma once
// What a workspace delivers (tables brands, content_plans, content_assets,
// platform_accounts, publish_jobs, content_metrics): the reads and writes
// of the publish jobs, the video factory and the content made from a trend.
// Every lookup takes the workspace and the id together, so a record of
// another workspace is never found; records come back with their times as
// stored.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/brand.h"
#include "internal/model/content_asset.h"
#include "internal/model/content_metric.h"
#include "internal/model/content_plan.h"
#include "internal/model/platform_account.h"
#include "internal/model/publish_job.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

// The statements that run alike on their own or inside one transaction.
class DeliveryStore {
 public:
  virtual ~DeliveryStore() = default;

  // None when the workspace has no such record.
  virtual platform::Result<std::optional<model::Brand>> FindBrand(const platform::Context& ctx,
                                                                  const std::string& workspaceID,
                                                                  const std::string& id) = 0;
  virtual platform::Result<std::optional<model::ContentPlan>> FindPlan(const platform::Context& ctx,
                                                                       const std::string& workspaceID,
                                                                       const std::string& id) = 0;
  virtual platform::Result<std::optional<model::ContentAsset>> FindAsset(const platform::Context& ctx,
                                                                         const std::string& workspaceID,
                                                                         const std::string& id) = 0;
  virtual platform::Result<std::optional<model::PlatformAccount>> FindAccount(const platform::Context& ctx,
                                                                              const std::string& workspaceID,
                                                                              const std::string& id) = 0;
  virtual platform::Result<std::optional<model::PublishJob>> FindJob(const platform::Context& ctx,
                                                                     const std::string& workspaceID,
                                                                     const std::string& id) = 0;
  // A job of a video content type ("short_video" or "video").
  virtual platform::Result<std::optional<model::PublishJob>> FindVideoJob(const platform::Context& ctx,
                                                                          const std::string& workspaceID,
                                                                          const std::string& id) = 0;
  // Every column of a record read before written back.
  virtual platform::Result<void> SaveAsset(const platform::Context& ctx, const model::ContentAsset& asset) = 0;
  virtual platform::Result<void> SaveJob(const platform::Context& ctx, const model::PublishJob& job) = 0;
};

class DeliveryRepository : public DeliveryStore {
 public:
  // The brand of the workspace, failing with the storage layer's not-found
  // error when it has no such brand.
  virtual platform::Result<model::Brand> GetBrand(const platform::Context& ctx, const std::string& workspaceID,
                                                  const std::string& id) = 0;
  // The workspace's first brand made; of two made in one second, the first
  // inserted.
  virtual platform::Result<std::optional<model::Brand>> OldestBrand(const platform::Context& ctx,
                                                                    const std::string& workspaceID) = 0;
  // The workspace's jobs, newest first (of one second, the later insert
  // first), with exactly that publish and review status when not empty.
  virtual platform::Result<std::vector<model::PublishJob>> ListJobs(const platform::Context& ctx,
                                                                    const std::string& workspaceID,
                                                                    const std::string& publishStatus,
                                                                    const std::string& reviewStatus) = 0;
  // The workspace's jobs of a video content type, in the same order.
  virtual platform::Result<std::vector<model::PublishJob>> ListVideoJobs(const platform::Context& ctx,
                                                                         const std::string& workspaceID) = 0;

  // Stored as given: no column default applies.
  virtual platform::Result<void> CreateBrand(const platform::Context& ctx, const model::Brand& brand) = 0;
  virtual platform::Result<void> CreatePlan(const platform::Context& ctx, const model::ContentPlan& plan) = 0;
  virtual platform::Result<void> CreateAsset(const platform::Context& ctx, const model::ContentAsset& asset) = 0;
  virtual platform::Result<void> CreateMetric(const platform::Context& ctx, const model::ContentMetric& metric) = 0;
  // Zero fields take their column defaults, copied into job.
  virtual platform::Result<void> CreateJob(const platform::Context& ctx, model::PublishJob& job) = 0;

  // Runs work in one immediate transaction, its statements through the
  // store it is given; committed when work succeeds, else rolled back.
  virtual platform::Result<void> InTransaction(const platform::Context& ctx,
                                               const std::function<platform::Result<void>(DeliveryStore&)>& work) = 0;
};

std::shared_ptr<DeliveryRepository> NewDeliveryRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
