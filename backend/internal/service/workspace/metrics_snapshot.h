#pragma once
// The latest metric counts a publish job carries as text, read back for the
// social-operations summary, advice and data desk.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orbilune::service::workspace {

// Metric name to count.
using MetricsSnapshot = std::map<std::string, int64_t>;

// text read as a JSON object of whole numbers. Blank text, null, anything
// but an object, or a member that is not an integer in the 64-bit range
// (a fraction, 1e2, a text, a nested value) gives none; errors are not
// reported.
std::optional<MetricsSnapshot> parseMetricsSnapshot(std::string_view text);

}  // namespace orbilune::service::workspace
