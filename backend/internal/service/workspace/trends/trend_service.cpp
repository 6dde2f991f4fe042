/*
 * Reads a workspace's trend rows, shapes them into lists, a heat distribution or a forecast
 * console, and writes hand-entered rows and patches. Reads of several rows go through select,
 * which builds the repository query; trendDistributionOf and trendConsoleOf then do pure
 * arithmetic on the rows that come back. Writes settle the fields first, stamp times from the
 * injected clock and call the repository last. A repository error ends the call and is passed on
 * to the caller.
 */
#include "internal/service/workspace/trends/trend_service.h"

#include <algorithm>
#include <utility>

#include "internal/errors/refusal.h"
#include "internal/model/utc_times.h"
#include "internal/service/workspace/trends/trend_simulator.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::trends {

using orbilune::model::DateTime;
using orbilune::model::TrendItem;
using platform::Context;
using platform::Result;

namespace {

// Trimming makes " weibo " and "weibo" one key, while case still separates "Weibo" from "weibo".
// The result is a copy, so it doesn't depend on the row it was read from.
std::string keyOr(std::string_view value, std::string_view blank) {
  const std::string_view t = platform::trimSpace(value);
  return std::string(t.empty() ? blank : t);
}

// Empty means "not sent", so a patch cannot clear a stored text; a text of only spaces is not
// empty and does replace it.
void replaceIfSet(std::string& field, const std::string& value) {
  if (!value.empty()) field = value;
}

// The entries with their momentum, most first, at most n.
template <class G>
std::vector<G> topByMomentum(std::vector<G> groups, std::size_t n) {
  // Computed here because the sums are complete only once all rows are added. A group going from
  // 100 to 130 gets 30; a cooling group gets a negative value and sorts towards the end.
  for (G& g : groups) g.Momentum = g.ForecastHeat - g.CurrentHeat;
  // Stable, so groups of equal momentum keep the order in which they were first met.
  std::stable_sort(groups.begin(), groups.end(), [](const G& a, const G& b) { return a.Momentum > b.Momentum; });
  // The size check matters: resize on a shorter vector would append blank groups.
  if (groups.size() > n) groups.resize(n);
  return groups;
}

// The entry under key, made on first use; entries keep the order they were met in.
template <class G>
G& groupOf(std::vector<G>& groups, std::map<std::string, std::size_t>& at, const std::string& key,
           std::string G::*name) {
  // The candidate index is the position a new entry will take; for a known key try_emplace keeps
  // the stored index. The map holds indices rather than pointers because emplace_back may move the
  // groups in memory.
  auto [it, made] = at.try_emplace(key, groups.size());
  if (made) {
    groups.emplace_back();
    groups.back().*name = key;
  }
  // The reference holds only until a later call adds a group to the same vector, so use it at
  // once.
  return groups[it->second];
}

template <class G>
void add(G& group, const TrendForecast& f) {
  group.CurrentHeat += f.HeatScore;
  group.ForecastHeat += f.ForecastHeat;
  group.TrendCount += 1;
}

}  // namespace

// The static is built on the first call and lives on, so the returned reference stays valid.
const platform::Error& ErrTrendFieldsRequired() {
  static const platform::Error err = errors::badInput("platform, keyword and title are required");
  return err;
}

const platform::Error& ErrTrendNotFound() {
  static const platform::Error err = errors::notFound("trend item not found");
  return err;
}

// Each row's heat goes once into the total, one platform and one category, so both maps sum to
// TotalHeat. Heats of 300 on "weibo" and 200 on a blank platform give weibo 300, unknown 200 and a
// total of 500.
TrendDistribution trendDistributionOf(const std::vector<TrendItem>& rows) {
  TrendDistribution d;
  for (const TrendItem& row : rows) {
    d.TotalHeat += row.HeatScore;
    d.ByPlatform[keyOr(row.Platform, "unknown")] += row.HeatScore;
    d.ByCategory[keyOr(row.Category, "general")] += row.HeatScore;
    // Risk levels count rows, not heat.
    d.ByRisk[keyOr(row.RiskLevel, "low")] += 1;
  }
  // Sorts a copy because rows is const; rows of equal heat keep their list order.
  std::vector<TrendItem> sorted = rows;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TrendItem& a, const TrendItem& b) { return a.HeatScore > b.HeatScore; });
  if (sorted.size() > 5) sorted.resize(5);
  d.Top = std::move(sorted);
  return d;
}

// One pass builds each forecast and feeds it to both groupings; the rankings are cut afterwards,
// so group sums cover every row, not just the ones shown.
TrendConsole trendConsoleOf(const std::vector<TrendItem>& rows, const DateTime& now) {
  TrendConsole out;
  out.Live.reserve(rows.size());
  std::vector<TrendCategoryGroup> categories;
  std::vector<TrendPlatformGroup> platforms;
  std::map<std::string, std::size_t> categoryAt, platformAt;
  for (const TrendItem& row : rows) {
    TrendForecast f = buildTrendForecast(now, row);
    // A blank category is grouped as "uncategorized" here, whereas the distribution files it under
    // "general".
    add(groupOf(categories, categoryAt, keyOr(row.Category, "uncategorized"), &TrendCategoryGroup::Category), f);
    add(groupOf(platforms, platformAt, keyOr(row.Platform, "unknown"), &TrendPlatformGroup::Platform), f);
    // The move comes last because both add calls still read the heats of f.
    out.Live.push_back(std::move(f));
  }

  // Ranks a copy so that Live keeps the order of rows.
  std::vector<TrendForecast> ranked = out.Live;
  std::stable_sort(ranked.begin(), ranked.end(), [](const TrendForecast& a, const TrendForecast& b) {
    // Equal forecasts fall back to the current heat, then to list order through the stable sort.
    if (a.ForecastHeat != b.ForecastHeat) return a.ForecastHeat > b.ForecastHeat;
    return a.HeatScore > b.HeatScore;
  });
  if (ranked.size() > 6) ranked.resize(6);
  out.Predictions = std::move(ranked);
  out.ByCategory = topByMomentum(std::move(categories), 8);
  out.ByPlatform = topByMomentum(std::move(platforms), 5);
  return out;
}

TrendService::TrendService(std::shared_ptr<repository::TrendItemRepository> trends, config::TrendDataConfig settings,
                           std::shared_ptr<const platform::WallClock> clock, std::string hotspotSite)
    : trends_(std::move(trends)),
      settings_(std::move(settings)),
      clock_(std::move(clock)),
      hotspotSite_(std::move(hotspotSite)) {}

std::vector<TrendItem> TrendService::simulatedTrends(const std::string& workspaceID,
                                                     const std::vector<std::string>& platforms,
                                                     std::string_view category, int64_t count,
                                                     const DateTime& now) const {
  return demoTrendItems(workspaceID, platforms, category, count, now, hotspotSite_);
}

// The qualified name reaches the free function; a plain trendSourceStatus would find this member
// instead.
TrendSourceStatus TrendService::trendSourceStatus() const { return workspace::trends::trendSourceStatus(settings_); }

int64_t TrendService::trendLimitFromQuery(std::optional<std::string_view> limit, int64_t fallback) const {
  return workspace::trends::trendLimitFromQuery(limit, fallback, settings_.max_limit);
}

// A limit of 0 or below becomes nullopt, so the query carries no limit at all rather than a limit
// of zero.
Result<std::vector<TrendItem>> TrendService::select(const Context& ctx, const std::string& workspaceID,
                                                    const std::vector<std::string>& platforms,
                                                    const std::string& category, const std::string& status,
                                                    int64_t limit) const {
  return trends_->List(ctx, workspaceID,
                       repository::TrendItemQuery{.platforms = platforms,
                                                  .category = category,
                                                  .status = status,
                                                  .limit = limit > 0 ? std::optional<int64_t>(limit) : std::nullopt});
}

Result<std::vector<TrendItem>> TrendService::listTrendItems(const Context& ctx, const std::string& workspaceID,
                                                            const TrendListQuery& query) const {
  // Only the exact text "all" is turned into the empty filter; nothing is trimmed on this path.
  const std::string category = query.category == "all" ? std::string() : query.category;
  return select(ctx, workspaceID, query.platforms, category, query.status, query.limit);
}

Result<TrendItem> TrendService::createTrendItem(const Context& ctx, const std::string& workspaceID,
                                                NewTrendItem item) const {
  // The caller's item supplies the content, but its workspace, id and times are overwritten below,
  // whatever was sent.
  TrendItem row = std::move(item);
  row.WorkspaceID = workspaceID;
  row.Platform = std::string(platform::trimSpace(row.Platform));
  row.Keyword = std::string(platform::trimSpace(row.Keyword));
  row.Title = std::string(platform::trimSpace(row.Title));
  // Checked after trimming, so a title of only spaces is refused, and before anything is written.
  if (row.Platform.empty() || row.Keyword.empty() || row.Title.empty()) {
    return platform::fail(ErrTrendFieldsRequired());
  }
  // The defaults apply only to empty texts; other values are kept as sent.
  if (row.Source.empty()) row.Source = "manual";
  if (row.RiskLevel.empty()) row.RiskLevel = "low";
  if (row.Status.empty()) row.Status = "candidate";
  row.ID = platform::newUUIDv4();
  // One clock reading serves all three times, so a new row has them exactly equal.
  const DateTime now = DateTime::nowUTC(*clock_);
  row.CapturedAt = now;
  row.CreatedAt = now;
  row.UpdatedAt = now;
  if (auto r = trends_->Create(ctx, row); !r) return platform::fail(r.error());
  return row;
}

Result<TrendItem> TrendService::updateTrendItem(const Context& ctx, const std::string& workspaceID,
                                                const std::string& trendID, const TrendItemChange& change) const {
  auto found = trends_->Find(ctx, workspaceID, trendID);
  // The result has two layers: first the repository error, then an empty optional when no row
  // matched. Both must be ruled out before the double dereference below.
  if (!found) return platform::fail(found.error());
  if (!*found) return platform::fail(ErrTrendNotFound());
  TrendItem row = orbilune::model::inUTC(std::move(**found));
  replaceIfSet(row.Source, change.Source);
  replaceIfSet(row.Keyword, change.Keyword);
  replaceIfSet(row.Title, change.Title);
  replaceIfSet(row.URL, change.URL);
  // Zero means "not sent", so a patch cannot set the heat to 0.
  if (change.HeatScore != 0) row.HeatScore = change.HeatScore;
  replaceIfSet(row.Category, change.Category);
  replaceIfSet(row.Summary, change.Summary);
  replaceIfSet(row.RiskLevel, change.RiskLevel);
  replaceIfSet(row.Status, change.Status);
  row.UpdatedAt = DateTime::nowUTC(*clock_);
  if (auto r = trends_->Save(ctx, row); !r) return platform::fail(r.error());
  return row;
}

// The limit is applied by the query, before the sums: with a limit of 10, TotalHeat and the maps
// cover at most those 10 rows.
Result<TrendDistribution> TrendService::socialTrendDistributionFiltered(const Context& ctx,
                                                                        const std::string& workspaceID,
                                                                        const std::vector<std::string>& platforms,
                                                                        int64_t limit,
                                                                        std::string_view category) const {
  std::string c(platform::trimSpace(category));
  if (c == "all") c.clear();
  auto rows = select(ctx, workspaceID, normalizeTrendPlatforms(platforms), c, std::string(), limit);
  if (!rows) return platform::fail(rows.error());
  return trendDistributionOf(*rows);
}

Result<TrendConsole> TrendService::trendConsole(const Context& ctx, const std::string& workspaceID) const {
  // A limit of 0 asks for all rows, which the group sums need.
  auto rows = select(ctx, workspaceID, {}, std::string(), std::string(), 0);
  if (!rows) return platform::fail(rows.error());
  TrendConsole out = trendConsoleOf(*rows, DateTime::nowUTC(*clock_));
  // trendConsoleOf knows only rows and a time, so the source status is filled in here.
  out.SourceStatus = trendSourceStatus();
  return out;
}

}  // namespace orbilune::service::workspace::trends
