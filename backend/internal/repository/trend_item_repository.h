#pragma once
// The workspaces' trends (table trend_items). Every read takes the
// workspace, so a trend of another workspace is never found.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/datetime.h"
#include "internal/model/trend_item.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

// A list's filters; an empty one filters nothing.
struct TrendItemQuery {
  std::optional<model::DateTime> capturedSince;  // captured at or after, compared as stored
  std::vector<std::string> platforms;
  std::string category;
  std::string status;
  std::optional<int64_t> limit;  // none: no limit
};

class TrendItemRepository {
 public:
  virtual ~TrendItemRepository() = default;

  // The workspace's trends that match, hottest first, of one heat the latest
  // captured first; times in UTC.
  virtual platform::Result<std::vector<model::TrendItem>> List(const platform::Context& ctx,
                                                               const std::string& workspaceID,
                                                               const TrendItemQuery& query) = 0;
  // The trend id of the workspace, times as stored; none when it has none.
  virtual platform::Result<std::optional<model::TrendItem>> Find(const platform::Context& ctx,
                                                                 const std::string& workspaceID,
                                                                 const std::string& id) = 0;
  // The latest captured trend of the workspace with that platform and keyword.
  virtual platform::Result<std::optional<model::TrendItem>> FindLatest(const platform::Context& ctx,
                                                                       const std::string& workspaceID,
                                                                       const std::string& platform,
                                                                       const std::string& keyword) = 0;
  // Zero fields take their column defaults, copied into trend.
  virtual platform::Result<void> Create(const platform::Context& ctx, model::TrendItem& trend) = 0;
  // Every column of a trend read before written back.
  virtual platform::Result<void> Save(const platform::Context& ctx, const model::TrendItem& trend) = 0;
};

std::shared_ptr<TrendItemRepository> NewTrendItemRepository(std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
