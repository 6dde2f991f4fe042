/*
 * Generates simulated trend rows from fixed tables and simple arithmetic, without storage or
 * shared mutable state. demoTrendItems settles the platform and category lists, then derives each
 * row's topic, heat, risk, link and capture time from its index through the small helpers above
 * it. The helpers can also be called on their own, and for the same arguments they return the same
 * values.
 */
#include "internal/service/workspace/trends/trend_simulator.h"

#include <array>
#include <string_view>
#include <utility>

#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::trends {

namespace {

// The eight default categories come first, in the order they are spread.
constexpr std::array<DemoCategory, 9> kSimulatedCategories{{
    {"tech",
     "tech AI",
     {"AI workflow side projects", "domestic model updates", "smart hardware reviews", "office automation templates"}},
    {"business",
     "business growth",
     {"private traffic conversion", "store customer acquisition cases", "brand collaboration launches",
      "low-cost growth reviews"}},
    {"lifestyle",
     "lifestyle",
     {"weekend reset plans", "storage makeover challenges", "morning commute efficiency", "emotional value spending"}},
    {"food",
     "food discovery",
     {"night market snack maps", "low-calorie meal formulas", "new coffee product reviews",
      "home cooking rescue tips"}},
    {"fashion",
     "fashion trends",
     {"commute capsule wardrobe", "dopamine outfit matching", "old clothes refresh", "height-friendly shoe choices"}},
    {"education",
     "education knowledge",
     {"efficient reading methods", "AI-assisted learning", "certificate study plans",
      "parent-child communication skills"}},
    {"travel",
     "travel local",
     {"small-city travel routes", "family weekend trips", "reverse travel guides", "city walk check-ins"}},
    {"general",
     "general hotspots",
     {"hotspot leverage templates", "frequent comment questions", "viral title structures", "content risk avoidance"}},
    {"mother_baby",
     "family parenting",
     {"kids breakfast templates", "parent-child reading lists", "seasonal care tips", "toy organization"}},
}};
// Only the first eight rows take part in the default spread; "mother_baby", the ninth, appears
// only when asked for by name or alias.
constexpr std::size_t kDefaultCategoryCount = 8;
// Position of the "general" row in the table. It must follow that row if the table is reordered,
// or unknown categories would take another row's topics.
constexpr std::size_t kGeneralRow = 7;

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSimulatedPlatformNames{{
    {"douyin", "Douyin"},
    {"kuaishou", "Kuaishou"},
    {"xiaohongshu", "Xiaohongshu"},
    {"bilibili", "Bilibili"},
    {"toutiao", "Toutiao"},
    {"weibo", "Weibo"},
    {"zhihu", "Zhihu"},
    {"baidu", "Baidu"},
}};

const DemoCategory* simulatedCategory(std::string_view key) { return demoCategoryIn(kSimulatedCategories, key); }

std::string_view simulatedPlatformName(std::string_view key) {
  return demoPlatformNameIn(kSimulatedPlatformNames, key);
}

}  // namespace

int64_t demoHeatScore(std::string_view platform, int64_t index) {
  // For "douyin" (6 bytes) index 0 gives 114 + 9800 = 9914 and index 63 gives 1283. Index 64 would
  // give 1146, below 1200, so the floor pattern applies: 64 % 17 = 13 and 1200 + 63 * 13 = 2019.
  // Heat therefore stops falling steadily once the floor is reached.
  const int64_t heat = 19 * static_cast<int64_t>(platform.size()) - 137 * index + 9800;
  return heat < 1200 ? 1200 + 63 * (index % 17) : heat;
}

std::string demoRiskLevel(std::string_view category, int64_t index) {
  // Index 0 takes the higher level in both branches: "high" at 0, 3, 6 here, "medium" at 0, 5, 10
  // below.
  if (category == "news" || category == "finance" || category == "health") return index % 3 == 0 ? "high" : "medium";
  return index % 5 == 0 ? "medium" : "low";
}

std::string normalizeDemoCategory(std::string_view category) {
  const std::string_view t = platform::trimSpace(category);
  if (t == "parenting") return "mother_baby";
  if (t == "technology") return "tech";
  if (t == "local") return "travel";
  return std::string(t);
}

std::string cleanDemoTrendTopic(std::string_view category, int64_t index) {
  const DemoCategory* row = simulatedCategory(category);
  // The fallback keeps row non-null for the lookup below.
  if (!row) row = &kSimulatedCategories[kGeneralRow];
  // The remainder of a negative number is negative or zero in C++, so 4 is added and the remainder
  // taken again: index -1 gives -1, then 3, a valid topic position.
  const int64_t at = ((index % 4) + 4) % 4;
  return std::string(row->topics[static_cast<std::size_t>(at)]);
}

std::vector<orbilune::model::TrendItem> demoTrendItems(const std::string& workspaceID,
                                                       const std::vector<std::string>& platforms,
                                                       std::string_view category, int64_t count,
                                                       const orbilune::model::DateTime& now, std::string_view site) {
  // Neither this list nor spreadCategories can end up empty, which keeps the remainders by np and
  // nc in the loop from dividing by zero.
  const std::vector<std::string> spreadPlatforms =
      platforms.empty() ? std::vector<std::string>{"douyin", "kuaishou", "xiaohongshu"} : platforms;
  const std::string asked = normalizeDemoCategory(category);
  std::vector<std::string> spreadCategories;
  if (asked.empty() || asked == "all") {
    for (std::size_t i = 0; i < kDefaultCategoryCount; ++i) spreadCategories.emplace_back(kSimulatedCategories[i].key);
  } else {
    // An unknown category is kept as asked: its rows carry that key, while their topics come from
    // the general row.
    spreadCategories.push_back(asked);
  }
  // Settled before the reserve below, so a negative count is not cast to a huge size.
  const int64_t n = count < 1 ? 18 : count;
  while (!site.empty() && site.back() == '/') site.remove_suffix(1);

  std::vector<orbilune::model::TrendItem> rows;
  rows.reserve(static_cast<std::size_t>(n));
  const auto np = static_cast<int64_t>(spreadPlatforms.size());
  const auto nc = static_cast<int64_t>(spreadCategories.size());
  for (int64_t j = 0; j < n; ++j) {
    // Platforms cycle fastest; each category covers np consecutive items.
    const std::string& p = spreadPlatforms[static_cast<std::size_t>(j % np)];
    // With 3 platforms and 8 categories, items 0 to 2 are tech, 3 to 5 business, and item 24 is
    // tech again. The default 18 items therefore reach only the first six categories.
    const std::string& c = spreadCategories[static_cast<std::size_t>((j / np) % nc)];
    const DemoCategory* row = simulatedCategory(c);
    // The topic follows the overall index j, not the place within the category: with 3 platforms,
    // business starts at item 3 and so with its fourth topic.
    const std::string keyword = cleanDemoTrendTopic(c, j);
    // A category missing from the table serves as its own label.
    const std::string label = row ? std::string(row->label) : c;
    const std::string display(simulatedPlatformName(p));

    // The link's rank is j + 1, so it starts at 1. Capture times step back 540 seconds per item,
    // so item 2 is 18 minutes before now; the nanoseconds and offset of now are kept.
    rows.push_back(orbilune::model::TrendItem{
        .ID = platform::newUUIDv4(),
        .WorkspaceID = workspaceID,
        .Platform = p,
        .Source = std::string(kSimulatorSource),
        .Keyword = keyword,
        .Title = display + " hotspot: " + keyword + " is rising in " + label,
        .URL = std::string(site) + "/simulated-hotspots/" + p + "/" + c + "/" + std::to_string(j + 1),
        .HeatScore = demoHeatScore(p, j),
        .Category = c,
        .Summary = "Simulated server hotspot: " + display + " has sustained discussion in " + label +
                   ", suitable for topics, scripts, and review-ready publish packages.",
        .RiskLevel = demoRiskLevel(c, j),
        .Status = "candidate",
        .CapturedAt = orbilune::model::DateTime::fromUnix(now.unix() - 540 * j, now.nanosecond(), now.offsetSeconds()),
        .CreatedAt = now,
        .UpdatedAt = now});
  }
  return rows;
}

}  // namespace orbilune::service::workspace::trends
