/*
 * Holds the fixed platform and category catalogues and moves a TrendConfig between a JSON object,
 * the struct and a request's query parameters. Decoding checks ids against the same tables the
 * option accessors hand out, so a decoded config names entries the chips can show. Encoding and
 * query building take the struct as it stands, without checking it. Keyword detection has a table
 * of its own, whose answers are not bound to the category catalogue.
 */
#include "app/screens/trend_filters.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/models/json_read.h"
#include "app/screens/ops_compute.h"

namespace orbilune::app::screens {

namespace {

using core::Json;

constexpr std::array<TrendFilterOption, 9> kPlatforms{{
    {"douyin", u"抖音", "music_note"},
    {"kuaishou", u"快手", "flash_on"},
    {"xiaohongshu", u"小红书", "local_florist"},
    {"weibo", u"微博", "public"},
    {"bilibili", u"B站", "ondemand_video"},
    {"zhihu", u"知乎", "psychology"},
    {"toutiao", u"头条", "article"},
    {"baidu", u"百度", "search"},
    {"video_account", u"视频号", "play_circle_outline"},
}};

// "all" must stay first: requestSummary takes the front entry's label for a category it does not
// find.
constexpr std::array<TrendFilterOption, 19> kCategories{{
    {"all", u"全部分类", "auto_awesome"},
    {"general", u"综合热点", "blur_on"},
    {"news", u"社会新闻", "newspaper"},
    {"tech", u"科技/AI", "memory"},
    {"finance", u"财经", "bar_chart"},
    {"business", u"商业增长", "work"},
    {"entertainment", u"娱乐影视", "movie"},
    {"sports", u"运动体育", "sports_soccer"},
    {"lifestyle", u"生活方式", "weekend"},
    {"food", u"美食餐饮", "restaurant"},
    {"travel", u"旅行本地", "flight_takeoff"},
    {"beauty", u"美妆护肤", "face"},
    {"fashion", u"穿搭潮流", "checkroom"},
    {"education", u"教育知识", "school"},
    {"health", u"健康养生", "health_and_safety"},
    {"mother_baby", u"母婴家庭", "child_friendly"},
    {"auto", u"汽车出行", "directions_car"},
    {"home", u"家居房产", "chair"},
    {"gaming", u"游戏动漫", "sports_esports"},
}};

// Compares UTF-8 bytes exactly, so "Weibo" and an empty id are both unknown.
bool known(std::span<const TrendFilterOption> options, const QString& id) {
  const QByteArray key = id.toUtf8();
  return std::any_of(options.begin(), options.end(), [&key](const TrendFilterOption& o) {
    return std::string_view(key.constData(), size_t(key.size())) == o.id;
  });
}

}  // namespace

// The spans view static arrays, so callers may keep them for the whole run.
std::span<const TrendFilterOption> trendPlatformOptions() { return kPlatforms; }
std::span<const TrendFilterOption> trendCategoryOptions() { return kCategories; }
bool isKnownTrendPlatform(const QString& id) { return known(kPlatforms, id); }
bool isKnownTrendCategory(const QString& id) { return known(kCategories, id); }

std::optional<TrendConfig> decodeTrendConfig(const Json& root) {
  if (!root.is_object()) return std::nullopt;
  TrendConfig out;
  QStringList platforms;
  if (auto it = root.find("platforms"); it != root.end() && !it->is_null()) {
    if (!it->is_array()) return std::nullopt;
    for (const Json& item : *it) {
      // A null item becomes an empty id, which matches no entry and is dropped like an unknown
      // one.
      const QString id = item.is_null() ? QString() : models::textForm(item);
      if (isKnownTrendPlatform(id) && !platforms.contains(id)) platforms << id;
    }
  }
  if (!platforms.isEmpty()) out.platforms = platforms;
  const auto category = root.find("category");
  const QString categoryText =
      category == root.end() || category->is_null() ? QStringLiteral("all") : models::textForm(*category);
  out.category = isKnownTrendCategory(categoryText) ? categoryText : QStringLiteral("all");
  const auto limit = root.find("limit");
  // An absent limit counts as 0 and is raised to 6, not to the struct's default 18; 100 comes down
  // to 60.
  out.limit = std::clamp(limit == root.end() ? int64_t(0) : ops::num(*limit), TrendConfig::kMinLimit,
                         TrendConfig::kMaxLimit);
  return out;
}

// Writes the fields unchecked. An empty platform list is written as an empty array, which
// decodeTrendConfig reads back as the default three.
Json encodeTrendConfig(const TrendConfig& config) {
  Json root = Json::object();
  Json platforms = Json::array();
  for (const QString& p : config.platforms) platforms.push_back(p.toStdString());
  root["platforms"] = std::move(platforms);
  root["category"] = config.category.toStdString();
  root["limit"] = config.limit;
  return root;
}

services::QueryParameters trendQueryParameters(const TrendConfig& config) {
  services::QueryParameters query;
  // Platforms are sent even when the list is empty. The default config gives
  // platforms=douyin,kuaishou,xiaohongshu and limit=18, with no category.
  query.emplace_back(QStringLiteral("platforms"), config.platforms.join(QLatin1Char(',')));
  if (config.category != QLatin1String("all")) query.emplace_back(QStringLiteral("category"), config.category);
  query.emplace_back(QStringLiteral("limit"), QString::number(config.limit));
  return query;
}

QString detectTrendCategory(const QString& text) {
  static const std::array<std::pair<const char16_t*, const char*>, 19> kKeywords{{
      {u"娱乐", "entertainment"}, {u"明星", "entertainment"}, {u"财经", "business"}, {u"商业", "business"},
      {u"科技", "technology"},    {u"AI", "technology"},      {u"大模型", "technology"}, {u"本地", "local"},
      {u"城市", "local"},         {u"母婴", "parenting"},     {u"育儿", "parenting"},  {u"美妆", "fashion"},
      {u"穿搭", "fashion"},       {u"教育", "education"},     {u"职场", "education"},  {u"美食", "food"},
      {u"探店", "food"},          {u"旅游", "travel"},        {u"出行", "travel"},
  }};
  // Table order decides, not the place in the text: "美食城市" gives "local", because 城市 is tried
  // before 美食.
  for (const auto& [keyword, category] : kKeywords) {
    if (text.contains(QString::fromUtf16(keyword))) return QString::fromLatin1(category);
  }
  return QStringLiteral("all");
}

}  // namespace orbilune::app::screens
