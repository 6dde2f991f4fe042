#pragma once
// A workspace's trend items: the hand-entry list, create and patch, the
// heat distribution over platforms, categories and risk levels, and the
// trend console with a forecast of every trend. Rows are never deleted.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/config/config.h"
#include "internal/model/trend_item.h"
#include "internal/repository/trend_item_repository.h"
#include "internal/service/workspace/trends/trend_rules.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::trends {

// Create: platform, keyword or title is blank.
const platform::Error& ErrTrendFieldsRequired();
// Patch: no row with that id in that workspace.
const platform::Error& ErrTrendNotFound();

// The list's filters; an empty platform list, category or status filters nothing.
struct TrendListQuery {
  std::vector<std::string> platforms;
  std::string category;  // untrimmed; "all" filters nothing
  std::string status;    // untrimmed
  int64_t limit = 30;
};

// A hand-entered trend: the trend's own fields; its id, workspace and times
// are the service's. Platform, keyword and title are trimmed; the other
// texts and the heat are stored as sent.
using NewTrendItem = orbilune::model::TrendItem;

// A patch of a trend's own fields: a non-empty text replaces the stored one
// as sent, a heat other than 0 replaces the heat. A trend's id, workspace,
// platform and times never change through it.
using TrendItemChange = orbilune::model::TrendItem;

// Heat summed by platform and category, rows counted by risk level, and
// the hottest rows; the keys are trimmed ("unknown", "general", "low" when
// blank), their case kept.
struct TrendDistribution {
  int64_t TotalHeat = 0;
  std::map<std::string, int64_t> ByPlatform;
  std::map<std::string, int64_t> ByCategory;
  std::map<std::string, int64_t> ByRisk;
  std::vector<orbilune::model::TrendItem> Top;  // up to 5, hottest first

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("total_heat", &TrendDistribution::TotalHeat),
                      json::field("by_platform", &TrendDistribution::ByPlatform),
                      json::field("by_category", &TrendDistribution::ByCategory),
                      json::field("by_risk", &TrendDistribution::ByRisk),
                      json::field("top", &TrendDistribution::Top)};
  }
};

// One category's or platform's trends added up.
struct TrendGroupTotals {
  int64_t CurrentHeat = 0;
  int64_t ForecastHeat = 0;
  int64_t TrendCount = 0;
  int64_t Momentum = 0;  // ForecastHeat - CurrentHeat

  static constexpr auto totalFields() {
    namespace json = platform::json;
    return std::tuple{json::field("current_heat", &TrendGroupTotals::CurrentHeat),
                      json::field("forecast_heat", &TrendGroupTotals::ForecastHeat),
                      json::field("trend_count", &TrendGroupTotals::TrendCount),
                      json::field("momentum", &TrendGroupTotals::Momentum)};
  }
};

struct TrendCategoryGroup : TrendGroupTotals {
  std::string Category;  // trimmed, "uncategorized" when blank

  static constexpr auto fields() {
    return std::tuple_cat(std::tuple{platform::json::field("category", &TrendCategoryGroup::Category)},
                          totalFields());
  }
};

struct TrendPlatformGroup : TrendGroupTotals {
  std::string Platform;  // trimmed, "unknown" when blank

  static constexpr auto fields() {
    return std::tuple_cat(std::tuple{platform::json::field("platform", &TrendPlatformGroup::Platform)},
                          totalFields());
  }
};

struct TrendConsole {
  std::vector<TrendForecast> Live;                // every trend, hottest first
  std::vector<TrendForecast> Predictions;         // the 6 highest forecasts
  std::vector<TrendCategoryGroup> ByCategory;     // the 8 of most momentum
  std::vector<TrendPlatformGroup> ByPlatform;     // the 5 of most momentum
  TrendSourceStatus SourceStatus;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("live", &TrendConsole::Live),
                      json::field("predictions", &TrendConsole::Predictions),
                      json::field("by_category", &TrendConsole::ByCategory),
                      json::field("by_platform", &TrendConsole::ByPlatform),
                      json::field("source_status", &TrendConsole::SourceStatus)};
  }
};

// The console's arithmetic over rows already in list order, at now.
TrendConsole trendConsoleOf(const std::vector<orbilune::model::TrendItem>& rows, const orbilune::model::DateTime& now);

// The distribution of rows already in list order.
TrendDistribution trendDistributionOf(const std::vector<orbilune::model::TrendItem>& rows);

class TrendService {
 public:
  // hotspotSite: the product's public site that simulated trends link to.
  TrendService(std::shared_ptr<repository::TrendItemRepository> trends, config::TrendDataConfig settings,
               std::shared_ptr<const platform::WallClock> clock, std::string hotspotSite);

  // Rows by heat, then capture time, newest first, cut at the query's limit.
  platform::Result<std::vector<orbilune::model::TrendItem>> listTrendItems(const platform::Context& ctx,
                                                                           const std::string& workspaceID,
                                                                           const TrendListQuery& query) const;
  // ErrTrendFieldsRequired, or the stored row with its defaults filled in.
  platform::Result<orbilune::model::TrendItem> createTrendItem(const platform::Context& ctx,
                                                               const std::string& workspaceID, NewTrendItem item) const;
  // ErrTrendNotFound, or the whole row saved with updated_at now.
  platform::Result<orbilune::model::TrendItem> updateTrendItem(const platform::Context& ctx,
                                                               const std::string& workspaceID,
                                                               const std::string& trendID,
                                                               const TrendItemChange& change) const;

  // The distribution of the workspace's rows on those platforms (none: all)
  // and in that category (trimmed; empty or "all": all), the limit hottest
  // (0 or below: all).
  platform::Result<TrendDistribution> socialTrendDistributionFiltered(const platform::Context& ctx,
                                                                      const std::string& workspaceID,
                                                                      const std::vector<std::string>& platforms,
                                                                      int64_t limit,
                                                                      std::string_view category) const;
  // Every row of the workspace forecast, with the rankings.
  platform::Result<TrendConsole> trendConsole(const platform::Context& ctx, const std::string& workspaceID) const;

  // demoTrendItems at now, linking to the hotspot site; nothing is stored.
  std::vector<orbilune::model::TrendItem> simulatedTrends(const std::string& workspaceID,
                                                          const std::vector<std::string>& platforms,
                                                          std::string_view category, int64_t count,
                                                          const orbilune::model::DateTime& now) const;

  TrendSourceStatus trendSourceStatus() const;
  // trendLimitFromQuery with the configured max_limit.
  int64_t trendLimitFromQuery(std::optional<std::string_view> limit, int64_t fallback) const;

 private:
  platform::Result<std::vector<orbilune::model::TrendItem>> select(const platform::Context& ctx,
                                                                   const std::string& workspaceID,
                                                                   const std::vector<std::string>& platforms,
                                                                   const std::string& category,
                                                                   const std::string& status, int64_t limit) const;

  std::shared_ptr<repository::TrendItemRepository> trends_;
  const config::TrendDataConfig settings_;
  std::shared_ptr<const platform::WallClock> clock_;
  const std::string hotspotSite_;
};

}  // namespace orbilune::service::workspace::trends
