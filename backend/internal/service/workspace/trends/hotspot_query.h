#pragma once
// The server's own hotspot feed: GET /api/hotspots/query answers other
// servers' trend refreshes with generated items, for callers that present
// the API key of the trend_data block. The items are a pure function of
// the platforms, the category, the count and the second they are made in;
// nothing is read or stored.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/config/config.h"
#include "internal/model/datetime.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::trends {

// The provider and the source of every generated item.
inline constexpr std::string_view kDemoCentralProvider = "orbilune-demo-central";

struct DemoHotspot {
  std::string Platform;
  std::string Source;
  std::string Keyword;
  std::string Title;
  std::string URL;
  int64_t HeatScore = 0;
  int64_t Rank = 0;
  std::string Category;
  std::string Summary;
  std::string RiskLevel;
  orbilune::model::DateTime CapturedAt;

  static constexpr auto fields() {
    namespace json = platform::json;
    using H = DemoHotspot;
    return std::tuple{json::field("platform", &H::Platform),   json::field("source", &H::Source),
                      json::field("keyword", &H::Keyword),     json::field("title", &H::Title),
                      json::field("url", &H::URL),             json::field("heat_score", &H::HeatScore),
                      json::field("rank", &H::Rank),           json::field("category", &H::Category),
                      json::field("summary", &H::Summary),     json::field("risk_level", &H::RiskLevel),
                      json::field("captured_at", &H::CapturedAt)};
  }
};

// The topic of category at index: one of its four (index mod 4), or for a
// key outside the table "<key> trend" / "<key> topic" (index mod 2).
std::string demoTrendTopic(std::string_view category, int64_t index);

// count items for the platforms (douyin, kuaishou, xiaohongshu when none)
// and category ("all" or blank: the eighteen keys in table order; any
// other key as given, letter case kept), platforms cycling fastest. Links
// are site (a trailing "/" dropped) followed by
// /hotspots/<platform>/<category>/<rank>; now is taken as UTC.
std::vector<DemoHotspot> buildDemoHotspots(const std::vector<std::string>& platforms, std::string_view category,
                                           int64_t count, const orbilune::model::DateTime& now, std::string_view site);

// Whether the presented headers carry the configured key: X-API-Key when
// it is not blank, else an Authorization of exactly "Bearer " and the key.
// A blank configured key admits no one. The bytes are compared in constant
// time once the lengths agree.
bool validTrendDataAPIKey(std::string_view configuredKey, std::optional<std::string_view> xAPIKey,
                          std::optional<std::string_view> authorization);

// One answer of the endpoint.
struct DemoHotspotAnswer {
  std::vector<DemoHotspot> Items;
  orbilune::model::DateTime GeneratedAt;
};

class HotspotQueryService {
 public:
  // settings is the trend_data block as loaded; site the product's public
  // web site that item links point to.
  HotspotQueryService(config::TrendDataConfig settings, std::shared_ptr<const platform::WallClock> clock,
                      std::string site);

  bool validTrendDataAPIKey(std::optional<std::string_view> xAPIKey,
                            std::optional<std::string_view> authorization) const;

  struct Query {
    std::vector<std::string> platforms;  // as the trend list reads them; none: the configured defaults
    std::string category;                // blank or "all": every category
    std::optional<std::string> limit;    // 18 unless a whole number of at least 1; capped by max_limit and 100
  };
  DemoHotspotAnswer queryDemoHotspots(const Query& query) const;

 private:
  const config::TrendDataConfig settings_;
  const std::shared_ptr<const platform::WallClock> clock_;
  const std::string site_;
};

}  // namespace orbilune::service::workspace::trends
