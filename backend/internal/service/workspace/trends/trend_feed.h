#pragma once
// The client of the remote hotspot feed: one GET per refresh to the
// configured endpoint, and the readers that turn the feed's several reply
// shapes and key spellings into trend rows. The feed is the operator's own
// service, so its address is trusted; redirects are never followed, since
// following one would hand the API key to whatever host it names.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/config.h"
#include "internal/model/datetime.h"
#include "internal/model/trend_item.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::workspace::trends {

// One feed item after its alias keys were read; empty texts and 0 where the
// item had no usable value.
struct ExternalTrendItem {
  std::string platform;
  std::string keyword;
  std::string title;
  std::string url;
  int64_t heatScore = 0;
  std::string category;
  std::string summary;
  std::string riskLevel;
  std::string source;
  std::optional<orbilune::model::DateTime> capturedAt;
};

// The first alias whose value, as text and trimmed, is not empty. Strings
// are trimmed, integers written in decimal, other numbers in their shortest
// round-trip form, booleans as "true"/"false"; null, lists and objects
// yield nothing. No alias: "".
std::string firstMapString(const platform::Value::Map& item, std::initializer_list<std::string_view> keys);
// The first alias holding a number (its fraction cut toward zero) or a
// string that, trimmed, is a decimal integer. No alias: 0.
int64_t firstMapInt(const platform::Value::Map& item, std::initializer_list<std::string_view> keys);
// The first alias holding an RFC 3339 date-time as text; Unix numbers never count.
std::optional<orbilune::model::DateTime> firstMapTime(const platform::Value::Map& item,
                                                      std::initializer_list<std::string_view> keys);

// The list's objects read through their alias keys; other elements skipped.
std::vector<ExternalTrendItem> normalizeTrendList(const platform::Value::List& list);
// The item list of a decoded reply: a bare array, or the first array under
// data, items, list, results or trends (an object there is searched for
// items, list, results or trends). No list: no items.
std::vector<ExternalTrendItem> normalizeTrendPayload(const platform::Value& payload);

// The feed's address for one query: base_url and hot_endpoint joined, the
// endpoint's own query kept, limit, workspace_id, client, category (unless
// empty or "all") and platforms (comma-joined, unless none) set, every key
// form-encoded in sorted order. Fails with the endpoint's fault.
platform::Result<std::string> trendFeedURL(const config::TrendDataConfig& settings, const std::string& workspaceID,
                                           const std::vector<std::string>& platforms, int64_t limit,
                                           std::string_view category);

// The largest feed reply read; a longer one fails in the JSON parse.
inline constexpr std::size_t kTrendFeedMaxBody = 2 * 1024 * 1024;

class TrendFeed {
 public:
  explicit TrendFeed(config::TrendDataConfig settings);

  // Rows ready to store (new ids, status "candidate", times now unless the
  // item gave a capture time), or an error whose text starts "trend_data ".
  // The whole exchange is bounded by timeout_seconds.
  platform::Result<std::vector<orbilune::model::TrendItem>> fetchRealTrendItems(
      const platform::Context& ctx, const std::string& workspaceID, const std::vector<std::string>& platforms,
      int64_t limit, std::string_view category, const orbilune::model::DateTime& now) const;

 private:
  const config::TrendDataConfig settings_;
};

}  // namespace orbilune::service::workspace::trends
