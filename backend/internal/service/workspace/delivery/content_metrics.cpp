/*
 * Turns metric totals into a summary with its rate, and reads snapshot text into a map of whole
 * numbers. Both functions work only on their arguments and keep no state.
 */
#include "internal/service/workspace/delivery/content_metrics.h"

#include <utility>

#include "pkg/platform/json/record.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

ContentAnalytics analyticsOf(int64_t views, int64_t engagements, int64_t leads) {
  ContentAnalytics a{.Views = views, .Engagements = engagements, .Leads = leads};
  // With 40 views and 2 leads this gives 0.05; integer division would cut it to 0.
  if (views > 0) a.ConversionRate = static_cast<double>(leads) / static_cast<double>(views);
  return a;
}

std::optional<MetricsSnapshot> parseMetricsSnapshot(std::string_view text) {
  if (platform::trimSpace(text).empty()) return std::nullopt;
  auto members = platform::json::objectMembers(text);  // JSON null and non-objects fail here
  if (!members) return std::nullopt;
  MetricsSnapshot out;
  // One bad member drops the whole map, so a caller never gets part of a snapshot.
  for (const auto& [name, valueText] : *members) {
    // valueText is one whole JSON value of the checked object.
    auto one = platform::json::ObjectReader::parse("{\"n\":" + valueText + "}", "int64");
    if (!one) return std::nullopt;
    int64_t n = 0;
    if (!one->read("n", n)) return std::nullopt;
    out.emplace(name, n);
  }
  return out;
}

}  // namespace orbilune::service::workspace::delivery
