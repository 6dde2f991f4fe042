#pragma once
// Content metrics: the totals of a workspace's readings (views, engagements,
// leads and the conversion rate), and the reader of the metric snapshot a
// publish job carries.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::delivery {

// The sums over every reading of a workspace, whatever its asset, platform
// or time; two readings of one asset count twice.
struct ContentAnalytics {
  int64_t Views = 0;
  int64_t Engagements = 0;  // likes + comments + saves + shares
  int64_t Leads = 0;
  double ConversionRate = 0;  // leads / views; 0 unless views > 0

  static constexpr auto fields() {
    namespace json = platform::json;
    using A = ContentAnalytics;
    return std::tuple{json::field("views", &A::Views), json::field("engagements", &A::Engagements),
                      json::field("leads", &A::Leads), json::field("conversion_rate", &A::ConversionRate)};
  }
};

// The totals with their conversion rate.
ContentAnalytics analyticsOf(int64_t views, int64_t engagements, int64_t leads);

// A metric snapshot: a JSON object of metric name to whole number (a null
// member reads as 0). Blank text, JSON null, any other value, a member that
// is not a whole number (a fraction, 1.0, 1e2, a text, an object) or one
// outside the 64-bit range give no map; the reason is not kept.
using MetricsSnapshot = std::map<std::string, int64_t>;
std::optional<MetricsSnapshot> parseMetricsSnapshot(std::string_view text);

}  // namespace orbilune::service::workspace::delivery
