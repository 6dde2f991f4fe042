#pragma once
// The simulated trends that stand in for the hotspot feed when it is not
// configured or fails: a deterministic spread of the requested count over
// the platforms and categories, topics from a fixed table, heat falling
// with the rank and capture times stepping back nine minutes per item.
// Only the ids are random.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/model/datetime.h"
#include "internal/model/trend_item.h"

namespace orbilune::service::workspace::trends {

// The source of every simulated row.
inline constexpr std::string_view kSimulatorSource = "orbilune-simulator";

// A row of a demo category table (the simulator's, the hotspot query's):
// its key, label and four topics.
struct DemoCategory {
  std::string_view key;
  std::string_view label;
  std::array<std::string_view, 4> topics;
};

// The row of key in table, or null.
template <std::size_t N>
const DemoCategory* demoCategoryIn(const std::array<DemoCategory, N>& table, std::string_view key) {
  for (const DemoCategory& row : table) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// The display name of a platform key in a table of (key, name), else the key.
template <std::size_t N>
std::string_view demoPlatformNameIn(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                                    std::string_view key) {
  for (const auto& [k, name] : table) {
    if (k == key) return name;
  }
  return key;
}

// The heat of generated item index on platform, shared with the hotspot
// query endpoint: 9800 falling by 137 per item, never below a floor pattern.
int64_t demoHeatScore(std::string_view platform, int64_t index);
// "high"/"medium" for news, finance and health, "medium"/"low" for the rest.
std::string demoRiskLevel(std::string_view category, int64_t index);

// The trimmed category with its aliases resolved (exact, case-sensitive):
// parenting → mother_baby, technology → tech, local → travel.
std::string normalizeDemoCategory(std::string_view category);

// The topic of category at index mod 4; a category without topics of its
// own takes the general row.
std::string cleanDemoTrendTopic(std::string_view category, int64_t index);

// count rows (18 when below 1) for the workspace, not stored. platforms is
// used as given (douyin, kuaishou, xiaohongshu when empty); an empty or
// "all" category spreads over the eight default categories. Links are
// below site (the product's public web site), at
// /simulated-hotspots/<platform>/<category>/<rank>.
std::vector<orbilune::model::TrendItem> demoTrendItems(const std::string& workspaceID,
                                                       const std::vector<std::string>& platforms,
                                                       std::string_view category, int64_t count,
                                                       const orbilune::model::DateTime& now, std::string_view site);

}  // namespace orbilune::service::workspace::trends
