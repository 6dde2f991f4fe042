/*
 * Builds simulated trending topics from fixed tables and checks the key presented for trend data.
 * A query is first normalised, with blanks filled from the settings or from built-in defaults, and
 * then spread over platforms and categories by item number. The items depend only on the arguments
 * and the tables, so the same query at the same second yields the same list. The key check is
 * separate: queryDemoHotspots does not call it, so a caller has to do so itself.
 */
#include "internal/service/workspace/trends/hotspot_query.h"

#include <array>
#include <utility>

#include "internal/service/workspace/trends/trend_rules.h"
#include "internal/service/workspace/trends/trend_simulator.h"
#include "pkg/platform/crypto.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::trends {

namespace {

// Not the simulator's table: the feed has its own categories and writes
// its topics in the singular.
constexpr std::array<DemoCategory, 18> kCategories{{
    {"tech", "tech AI",
     {"AI workflow side projects", "domestic model updates", "smart hardware reviews", "office automation templates"}},
    {"news", "social news",
     {"city service updates", "holiday travel reminders", "community service upgrades", "public safety explainers"}},
    {"finance", "finance",
     {"young adult finance checklist", "coupon strategy", "gold price discussion", "small shop operating costs"}},
    {"business", "business growth",
     {"private traffic conversion", "store customer acquisition case", "brand collaboration launch",
      "low-cost growth review"}},
    {"entertainment", "entertainment",
     {"new drama famous scene", "variety show highlight", "movie word-of-mouth reversal",
      "celebrity same-style outfits"}},
    {"sports", "sports",
     {"home fitness challenge", "marathon preparation", "match highlight recap", "sports gear tips"}},
    {"lifestyle", "lifestyle",
     {"weekend reset plan", "storage makeover challenge", "morning commute efficiency", "emotional value spending"}},
    {"food", "food",
     {"night market snack map", "low-calorie meal formula", "new coffee product review", "home cooking rescue tips"}},
    {"travel", "travel",
     {"small-city travel route", "family weekend trip", "reverse travel guide", "city walk check-in"}},
    {"beauty", "beauty",
     {"summer base makeup durability", "sensitive-skin repair", "budget lipstick swatches", "sunscreen review"}},
    {"fashion", "fashion",
     {"commute capsule wardrobe", "dopamine outfit matching", "old clothes refresh", "height-friendly shoe choices"}},
    {"education", "education",
     {"efficient reading method", "AI-assisted learning", "certificate study plan",
      "parent-child communication skills"}},
    {"health", "health",
     {"sleep recovery plan", "office stretching", "blood sugar diet pitfalls", "health report interpretation"}},
    {"mother_baby", "family parenting",
     {"kids breakfast templates", "parent-child reading lists", "seasonal care tips", "toy organization"}},
    {"auto", "auto",
     {"EV commute cost", "self-driving camping setup", "new driver parking tips", "car interior storage"}},
    {"home", "home",
     {"small apartment makeover", "rental soft decoration", "smart home automation", "kitchen workflow optimization"}},
    {"gaming", "gaming",
     {"new game launch guide", "esports peripheral review", "anime convention plan", "mobile game lineup"}},
    {"general", "general hotspots",
     {"hotspot leverage template", "frequent comment question", "viral title structure", "content risk avoidance"}},
}};

// The size is part of the type: a new row needs a higher number, and a number set too high leaves
// entries with empty keys. The same holds for kCategories.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kPlatformNames{{
    {"baidu", "Baidu"},
    {"weibo", "Weibo"},
    {"zhihu", "Zhihu"},
    {"douyin", "Douyin"},
    {"toutiao", "Toutiao"},
    {"bilibili", "Bilibili"},
    {"kuaishou", "Kuaishou"},
    {"xiaohongshu", "Xiaohongshu"},
    {"video_account", "Video account"},
}};

// A null result means the category is not in the table; callers then build their text from the key
// itself.
const DemoCategory* categoryRow(std::string_view key) { return demoCategoryIn(kCategories, key); }

std::string_view platformName(std::string_view key) { return demoPlatformNameIn(kPlatformNames, key); }

// A non-negative remainder, whatever the sign of i.
std::size_t indexMod(int64_t i, int64_t n) { return static_cast<std::size_t>(((i % n) + n) % n); }

}  // namespace

// A known category cycles through its four topics, so index 5 gives the second and index -1 the
// fourth. The literal 4 has to match the number of topics per row. An unknown category such as
// "pets" alternates between "pets trend" for even and "pets topic" for odd indexes.
std::string demoTrendTopic(std::string_view category, int64_t index) {
  if (const DemoCategory* row = categoryRow(category)) return std::string(row->topics[indexMod(index, 4)]);
  return std::string(category) + (indexMod(index, 2) == 0 ? " trend" : " topic");
}

// An empty platform list means three default platforms, and an empty category or "all" means the
// whole table. Trailing slashes are cut from the site so that the URL path starts with a single
// one.
std::vector<DemoHotspot> buildDemoHotspots(const std::vector<std::string>& platforms, std::string_view category,
                                           int64_t count, const orbilune::model::DateTime& now, std::string_view site) {
  const std::vector<std::string> spreadPlatforms =
      platforms.empty() ? std::vector<std::string>{"douyin", "kuaishou", "xiaohongshu"} : platforms;
  std::vector<std::string> spreadCategories;
  if (category.empty() || category == "all") {
    for (const DemoCategory& row : kCategories) spreadCategories.emplace_back(row.key);
  } else {
    spreadCategories.emplace_back(category);
  }
  while (!site.empty() && site.back() == '/') site.remove_suffix(1);

  std::vector<DemoHotspot> items;
  // Must come before reserve: a negative count cast to size_t would become a huge size.
  if (count < 1) return items;
  items.reserve(static_cast<std::size_t>(count));
  // Neither list can be empty here, which the division and the remainders below depend on.
  const auto np = static_cast<int64_t>(spreadPlatforms.size());
  const auto nc = static_cast<int64_t>(spreadCategories.size());
  for (int64_t b = 0; b < count; ++b) {
    // The platform changes with each item and the category once per round of platforms. With 3
    // platforms and all 18 categories, items 0 to 2 are tech and 3 to 5 news, and the pairs start
    // again at item 54.
    const std::string& p = spreadPlatforms[indexMod(b, np)];
    const std::string& c = spreadCategories[indexMod(b / np, nc)];
    const DemoCategory* row = categoryRow(c);
    const std::string label = row ? std::string(row->label) : c;
    const std::string display(platformName(p));
    // The topic follows the overall item number, not the position within the category, so the
    // first news item, number 3, takes the fourth news topic.
    const std::string keyword = demoTrendTopic(c, b);
    // Rank is the place in the list, counted from 1; nothing is sorted by heat. Each item is dated
    // 540 seconds before the previous one, so the third lies 1080 seconds before now.
    items.push_back(DemoHotspot{.Platform = p,
                                .Source = std::string(kDemoCentralProvider),
                                .Keyword = keyword,
                                .Title = display + ": " + keyword + " is rising in " + label,
                                .URL = std::string(site) + "/hotspots/" + p + "/" + c + "/" + std::to_string(b + 1),
                                .HeatScore = demoHeatScore(p, b),
                                .Rank = b + 1,
                                .Category = c,
                                .Summary = "Server-side simulated central hotspot: " + display +
                                           " has sustained discussion in " + label +
                                           ", suitable for topics, scripts, and review queues.",
                                .RiskLevel = demoRiskLevel(c, b),
                                .CapturedAt = orbilune::model::DateTime::fromUnix(now.unix() - 540 * b, 0, 0)});
  }
  return items;
}

// The X-API key takes precedence: Authorization is read only if the former is absent or blank, so
// a wrong X-API key is not rescued by a correct bearer token.
bool validTrendDataAPIKey(std::string_view configuredKey, std::optional<std::string_view> xAPIKey,
                          std::optional<std::string_view> authorization) {
  const std::string_view expected = platform::trimSpace(configuredKey);
  // With no key configured each request is refused; otherwise an empty key could match an empty
  // setting.
  if (expected.empty()) return false;
  std::string_view presented = platform::trimSpace(xAPIKey.value_or(""));
  if (presented.empty()) {
    constexpr std::string_view kScheme = "Bearer ";
    const std::string_view auth = platform::trimSpace(authorization.value_or(""));
    // The scheme is matched with its case and its space. A bare "Bearer " loses the space in
    // trimming, no longer matches, and leaves the presented key empty.
    if (auth.starts_with(kScheme)) presented = platform::trimSpace(auth.substr(kScheme.size()));
  }
  // Also catches the case where neither header supplied a key. Only keys of equal length go on to
  // the comparison.
  if (presented.empty() || presented.size() != expected.size()) return false;
  return platform::constantTimeEqual(presented, expected);
}

// The clock must not be null, because queryDemoHotspots dereferences it without a check.
HotspotQueryService::HotspotQueryService(config::TrendDataConfig settings,
                                         std::shared_ptr<const platform::WallClock> clock, std::string site)
    : settings_(std::move(settings)), clock_(std::move(clock)), site_(std::move(site)) {}

bool HotspotQueryService::validTrendDataAPIKey(std::optional<std::string_view> xAPIKey,
                                               std::optional<std::string_view> authorization) const {
  // The qualified name is needed: inside the class the plain name finds this two-argument member
  // and hides the free function.
  return workspace::trends::validTrendDataAPIKey(settings_.api_key, xAPIKey, authorization);
}

DemoHotspotAnswer HotspotQueryService::queryDemoHotspots(const Query& query) const {
  std::vector<std::string> platforms = normalizeTrendPlatforms(query.platforms);
  // Second choice after the query. If the configured list normalises to nothing as well,
  // buildDemoHotspots applies its own three platforms.
  if (platforms.empty()) platforms = normalizeTrendPlatforms(settings_.default_platforms);
  std::string category(platform::trimSpace(query.category));
  if (category.empty()) category = "all";
  // 18 is passed as the default and the configured maximum as the cap. The limit stays text up to
  // this call, and the view into it is valid because query outlives the call.
  const int64_t count = trendLimitFromQuery(
      query.limit ? std::optional<std::string_view>(*query.limit) : std::nullopt, 18, settings_.max_limit);
  const orbilune::model::DateTime now = orbilune::model::DateTime::nowUTC(*clock_);
  // Dropping the fraction of a second makes GeneratedAt equal to the CapturedAt of the first item.
  const orbilune::model::DateTime generatedAt = orbilune::model::DateTime::fromUnix(now.unix(), 0, 0);
  return {.Items = buildDemoHotspots(platforms, category, count, generatedAt, site_), .GeneratedAt = generatedAt};
}

}  // namespace orbilune::service::workspace::trends
