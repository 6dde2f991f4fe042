/*
 * Answers a trend refresh from stored rows when enough of them are recent, and otherwise refills
 * the store. refreshTrendItems settles category, platforms and limit first, because the cache
 * lookup, the feed, the simulator and the distribution all filter by the same values. Incoming
 * rows then go one at a time through a lookup followed by a create or a save, with no transaction
 * opened around them. One clock reading serves the cache cut-off, the fetch and the update times,
 * so they agree within a call.
 */
#include "internal/service/workspace/trends/trend_refresh.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "internal/model/utc_times.h"
#include "internal/service/workspace/trends/trend_simulator.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::trends {

using orbilune::model::DateTime;
using orbilune::model::TrendItem;
using platform::Context;
using platform::Result;

namespace {

constexpr int64_t kDefaultRefreshLimit = 18;
constexpr int64_t kDefaultCacheTTLSeconds = 300;

// Last resort, used when neither the request nor the settings name a platform.
const std::vector<std::string>& builtInPlatforms() {
  static const std::vector<std::string> platforms{"douyin", "kuaishou", "xiaohongshu"};
  return platforms;
}

// The block the simulator is reported under.
void asSimulator(TrendRefreshStatus& status) {
  // Mode is left to the callers, since it tells a fallback from a simulator that was used from the
  // start.
  status.Provider = std::string(kSimulatorSource);
  status.SourceLabel = "OrbiLune Simulator";
}

}  // namespace

RefreshTrendsRequest decodeRefreshTrendsRequest(std::string_view body) {
  RefreshTrendsRequest req;
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // line turns into an empty request.
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return req;
  namespace json = platform::json;
  // Each field on its own, so that one of the wrong type leaves the others.
  std::vector<std::string> platforms;
  if (json::readField(doc, "platforms", platforms)) req.platforms = std::move(platforms);
  std::string category;
  if (json::readField(doc, "category", category)) req.category = std::move(category);
  // A limit left at 0 here becomes kDefaultRefreshLimit in refreshTrendItems.
  int64_t limit = 0;
  if (json::readField(doc, "limit", limit)) req.limit = limit;
  bool force = false;
  if (json::readField(doc, "force", force)) req.force = force;
  return req;
}

// feed_ is built from settings_, not from options.settings, which has been moved from by then.
// This relies on settings_ being declared before feed_ in the class.
TrendRefresher::TrendRefresher(Options options)
    : rows_(std::move(options.rows)),
      settings_(std::move(options.settings)),
      clock_(std::move(options.clock)),
      trends_(std::move(options.trends)),
      feed_(settings_) {}

Result<std::vector<TrendItem>> TrendRefresher::cachedTrendItems(const Context& ctx, const std::string& workspaceID,
                                                                const std::vector<std::string>& platforms,
                                                                int64_t limit, std::string_view category,
                                                                const DateTime& now) const {
  // A TTL of zero or less means the default, not "no cache". With now at 1000 and a TTL of 300,
  // rows captured from 700 on count.
  const int64_t ttl = settings_.cache_ttl_seconds > 0 ? settings_.cache_ttl_seconds : kDefaultCacheTTLSeconds;
  // Stored times are whole seconds, so the cut-off is too.
  repository::TrendItemQuery query{.capturedSince = DateTime::fromUnix(now.unix() - ttl, 0, 0),
                                   .platforms = platforms,
                                   .limit = limit};
  const std::string_view c = platform::trimSpace(category);
  if (!c.empty() && c != "all") query.category = std::string(c);
  return rows_->List(ctx, workspaceID, query);
}

Result<TrendRefreshOutcome> TrendRefresher::refreshTrendItems(const Context& ctx, const std::string& workspaceID,
                                                              RefreshTrendsRequest request) const {
  TrendRefreshOutcome out;
  out.Category = std::string(platform::trimSpace(request.category));
  if (out.Category.empty()) out.Category = "all";

  std::vector<std::string> platforms = std::move(request.platforms);
  // A list holding only blank entries is not empty at this point, so it does not pick up the
  // defaults.
  if (platforms.empty()) platforms = settings_.default_platforms;
  int64_t limit = request.limit;
  if (limit < 1) limit = kDefaultRefreshLimit;
  // A max_limit below 1 means no cap. With max_limit 10, a request for 0 becomes 18 and then 10.
  if (settings_.max_limit >= 1 && limit > settings_.max_limit) limit = settings_.max_limit;
  if (platforms.empty()) platforms = builtInPlatforms();
  // May come out empty (every entry blank): then nothing filters by platform.
  platforms = normalizeTrendPlatforms(platforms);

  // Assigning through the base reference fills the inherited fields and leaves FallbackReason
  // empty unless the feed fails below.
  static_cast<TrendSourceStatus&>(out.SourceStatus) = trends_->trendSourceStatus();
  const DateTime now = DateTime::nowUTC(*clock_);
  // Run just before returning, so that after an upsert the figures are queried once the rows are
  // written. A failed query leaves Distribution unset and the refresh still succeeds.
  const auto withDistribution = [&](TrendRefreshOutcome o) {
    auto dist = trends_->socialTrendDistributionFiltered(ctx, workspaceID, platforms, limit, o.Category);
    if (dist) o.Distribution = std::move(*dist);
    return o;
  };

  if (!request.force) {
    auto cached = cachedTrendItems(ctx, workspaceID, platforms, limit, out.Category, now);
    if (!cached) return platform::fail(cached.error());
    // Only a full page counts as a hit: with a limit of 18, 17 recent rows still lead to a fetch.
    if (static_cast<int64_t>(cached->size()) >= limit) {
      out.CacheHit = true;
      out.Count = static_cast<int64_t>(cached->size());
      out.Cached = std::move(*cached);
      return withDistribution(std::move(out));
    }
  }

  std::vector<TrendItem> incoming;
  TrendRefreshStatus& status = out.SourceStatus;
  if (status.Configured) {
    auto fetched = feed_.fetchRealTrendItems(ctx, workspaceID, platforms, limit, out.Category, now);
    if (fetched) {
      incoming = std::move(*fetched);
    } else {
      // Enabled and Configured stay true here, because the feed is set up and merely failed this
      // time.
      incoming = trends_->simulatedTrends(workspaceID, platforms, out.Category, limit, now);
      asSimulator(status);
      status.Mode = "simulated_hotspot_fallback";
      status.FallbackReason = fetched.error().message();
    }
  } else {
    incoming = trends_->simulatedTrends(workspaceID, platforms, out.Category, limit, now);
    asSimulator(status);
    // The simulator needs no settings, so the block reports a ready source and drops the list of
    // missing fields.
    status.Enabled = true;
    status.Configured = true;
    status.Mode = "simulated_hotspot";
    status.MissingFields.clear();
  }

  for (TrendItem& row : incoming) {
    // Created and updated rows share the one limit, so rows beyond it are neither looked up nor
    // stored.
    if (static_cast<int64_t>(out.Created.size() + out.Updated.size()) >= limit) break;
    auto found = rows_->FindLatest(ctx, workspaceID, row.Platform, row.Keyword);
    if (!found) return platform::fail(found.error());
    if (!*found) {
      if (auto r = rows_->Create(ctx, row); !r) return platform::fail(r.error());
      out.Created.push_back(std::move(row));
      continue;
    }
    // Starting from the stored row keeps what is not assigned below, notably its ID and a Status
    // that is already set.
    TrendItem existing = orbilune::model::inUTC(std::move(**found));
    existing.Source = std::move(row.Source);
    existing.Title = std::move(row.Title);
    existing.URL = std::move(row.URL);
    existing.HeatScore = row.HeatScore;
    existing.Category = std::move(row.Category);
    existing.Summary = std::move(row.Summary);
    existing.RiskLevel = std::move(row.RiskLevel);
    existing.CapturedAt = row.CapturedAt;
    existing.UpdatedAt = now;
    // A trend already planned stays planned.
    if (existing.Status.empty()) existing.Status = "candidate";
    if (auto r = rows_->Save(ctx, existing); !r) return platform::fail(r.error());
    out.Updated.push_back(std::move(existing));
  }
  out.Count = static_cast<int64_t>(out.Created.size() + out.Updated.size());
  return withDistribution(std::move(out));
}

}  // namespace orbilune::service::workspace::trends
