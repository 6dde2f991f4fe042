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

#include "internal/handler/record_family.h"
#include "internal/model/content_metric.h"
#include "internal/model/datetime.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// A new reading: the metric's own fields, its time declared again as text.
struct CreateContentMetricRequest : model::ContentMetric {
  std::optional<std::string> RecordedAtText;  // RFC 3339; absent, null or "" is now

  static constexpr auto fields() {
    return std::tuple_cat(family::inputFields<model::ContentMetric, "recorded_at">(),
                          std::tuple{platform::json::field("recorded_at", &CreateContentMetricRequest::RecordedAtText)});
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
