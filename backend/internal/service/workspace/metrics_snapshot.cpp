/*
 * Reads metric text into a map of name to count, all or nothing: one unfit member drops the counts
 * already read. Parsing is asked not to throw, so malformed JSON shows up as a discarded document.
 */
#include "internal/service/workspace/metrics_snapshot.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace {

std::optional<MetricsSnapshot> parseMetricsSnapshot(std::string_view text) {
  if (platform::trimSpace(text).empty()) return std::nullopt;
  const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  MetricsSnapshot out;
  for (const auto& [name, value] : doc.items()) {
    if (value.is_number_unsigned()) {
      const auto n = value.get<uint64_t>();
      // Checked before the cast: 9223372036854775808 fits uint64_t but not int64_t.
      if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      out[name] = static_cast<int64_t>(n);
    } else if (value.is_number_integer()) {
      out[name] = value.get<int64_t>();
    } else {
      return std::nullopt;
    }
  }
  // An object without members gets here as well and gives an empty map, not none.
  return out;
}

}  // namespace orbilune::service::workspace
