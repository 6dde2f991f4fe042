#pragma once
// The trend refresh: answer from rows captured within the cache time when
// there are enough, else fetch from the hotspot feed (or the simulator when
// the feed is not configured or fails) and upsert by platform and keyword.
// A failing feed never fails the refresh; the status block says what served.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/config/config.h"
#include "internal/model/trend_item.h"
#include "internal/repository/trend_item_repository.h"
#include "internal/service/workspace/trends/trend_feed.h"
#include "internal/service/workspace/trends/trend_rules.h"
#include "internal/service/workspace/trends/trend_service.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::trends {

struct RefreshTrendsRequest {
  std::vector<std::string> platforms;
  std::string category;
  int64_t limit = 0;
  bool force = false;
};

// The body's fields that decode; the rest (or all, when the body is no JSON
// object) stay empty. A wrong type in one field never loses another.
RefreshTrendsRequest decodeRefreshTrendsRequest(std::string_view body);

// The status block as the refresh reports it: with the simulator's name
// when it served, and why the feed was passed over when it failed.
struct TrendRefreshStatus : TrendSourceStatus {
  std::string FallbackReason;

  static constexpr auto fields() {
    return std::tuple_cat(TrendSourceStatus::fields(),
                          std::tuple{platform::json::field("fallback_reason", &TrendRefreshStatus::FallbackReason)
                                         .omitEmpty()});
  }
};

struct TrendRefreshOutcome {
  std::vector<orbilune::model::TrendItem> Created;                // feed order
  std::vector<orbilune::model::TrendItem> Updated;                // feed order
  std::optional<std::vector<orbilune::model::TrendItem>> Cached;  // only on a cache hit
  bool CacheHit = false;
  int64_t Count = 0;
  std::string Category;  // "all" when none was given
  std::optional<TrendDistribution> Distribution;  // none when its query failed
  TrendRefreshStatus SourceStatus;

  static constexpr auto fields() {
    namespace json = platform::json;
    using O = TrendRefreshOutcome;
    return std::tuple{json::field("created", &O::Created),
                      json::field("updated", &O::Updated),
                      json::field("cached", &O::Cached).omitEmpty(),
                      json::field("cache_hit", &O::CacheHit),
                      json::field("count", &O::Count),
                      json::field("category", &O::Category),
                      json::field("distribution", &O::Distribution),
                      json::field("source_status", &O::SourceStatus)};
  }
};

class TrendRefresher {
 public:
  struct Options {
    std::shared_ptr<repository::TrendItemRepository> rows;
    config::TrendDataConfig settings;
    std::shared_ptr<const platform::WallClock> clock;
    std::shared_ptr<const TrendService> trends;  // distribution, simulator, status block
  };
  explicit TrendRefresher(Options options);

  // The cached answer, or the rows upserted. Fails only on a database error
  // (rows written before it stay written).
  platform::Result<TrendRefreshOutcome> refreshTrendItems(const platform::Context& ctx,
                                                          const std::string& workspaceID,
                                                          RefreshTrendsRequest request) const;

  // Rows captured at or after now minus the cache time, on those platforms
  // (none: all) and in that category (trimmed; empty or "all": all), hottest
  // then newest first, at most limit.
  platform::Result<std::vector<orbilune::model::TrendItem>> cachedTrendItems(
      const platform::Context& ctx, const std::string& workspaceID, const std::vector<std::string>& platforms,
      int64_t limit, std::string_view category, const orbilune::model::DateTime& now) const;

 private:
  std::shared_ptr<repository::TrendItemRepository> rows_;
  const config::TrendDataConfig settings_;
  std::shared_ptr<const platform::WallClock> clock_;
  std::shared_ptr<const TrendService> trends_;
  const TrendFeed feed_;
};

}  // namespace orbilune::service::workspace::trends
