#pragma once
// The delivery dashboard's figures of a workspace: how many records of
// each family it holds, and the totals of its content metrics.

#include <cstdint>
#include <memory>
#include <string>

#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

enum class DashboardCount { Brands, ContentPlans, ContentAssets, Leads, AgentRoles, Playbooks, PlaybookRuns };

struct ContentMetricTotals {
  int64_t views = 0;
  int64_t engagements = 0;  // likes, comments, saves and shares
  int64_t leads = 0;
};

class DashboardRepository {
 public:
  virtual ~DashboardRepository() = default;

  // The workspace's records of that family.
  virtual platform::Result<int64_t> Count(const platform::Context& ctx, const std::string& workspaceID,
                                          DashboardCount what) = 0;
  // The sums over the workspace's content metrics, 0 when it has none.
  virtual platform::Result<ContentMetricTotals> MetricTotals(const platform::Context& ctx,
                                                             const std::string& workspaceID) = 0;
};

std::shared_ptr<DashboardRepository> NewDashboardRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
