#pragma once
// The request record of a new content metric and the metrics' record
// family, which only lists: a reading is added by its own route, which
// checks the asset first, and is never changed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/model/content_metric.h"
#include "internal/model/datetime.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

struct CreateContentMetricRequest {
  std::string AssetID;
  std::string Platform;
  int64_t Views = 0;
  int64_t Likes = 0;
  int64_t Comments = 0;
  int64_t Saves = 0;
  int64_t Shares = 0;
  int64_t Leads = 0;
  std::optional<std::string> RecordedAt;  // RFC 3339; absent, null or "" is now

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = CreateContentMetricRequest;
    return std::tuple{json::field("asset_id", &R::AssetID),   json::field("platform", &R::Platform),
                      json::field("views", &R::Views),         json::field("likes", &R::Likes),
                      json::field("comments", &R::Comments),   json::field("saves", &R::Saves),
                      json::field("shares", &R::Shares),       json::field("leads", &R::Leads),
                      json::field("recorded_at", &R::RecordedAt)};
  }
};

struct ContentMetricFamily {
  using Record = model::ContentMetric;
  static constexpr std::array<std::string_view, 1> kListFilters{"asset_id"};
  static constexpr std::string_view kListNewestBy = "recorded_at";
  // A reading sent without its time was taken when it was stored.
  static void stampCreated(Record& rec, const model::DateTime& now) {
    if (rec.RecordedAt.isZero()) rec.RecordedAt = now;
  }
};

}  // namespace orbilune::handler
