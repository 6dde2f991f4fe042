/*
 * Turns raw query values, feed settings and stored trends into the normalized lists, limits,
 * status block and forecasts that replies carry. The functions keep no state between calls and
 * take the current time as an argument, so equal input gives equal output. Text is trimmed before
 * it is judged blank or compared, and unusable numbers fall back to a default instead of raising
 * an error. The forecast derives a freshness from the trend's age, then combines it with the risk
 * level to get the expected heat and the confidence.
 */
#include "internal/service/workspace/trends/trend_rules.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::trends {

namespace {

std::string trimmedRule(std::string_view s) { return std::string(platform::trimSpace(s)); }

// Changes only A to Z, so the bytes of non-ASCII UTF-8 text pass through untouched and the locale
// has no say.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// A decimal integer with an optional sign, nothing else; none on overflow.
std::optional<int64_t> parseDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Rejects an empty text, a lone sign and a doubled one such as "+-5".
  if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  // Parsing must reach the end of the text, so "12abc" is refused rather than read as 12.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  // The negative side reaches one further: 9223372036854775808 is accepted only with a minus sign.
  // That value is returned as INT64_MIN directly, since it has no positive int64 to negate.
  if (magnitude > kMax + (negative ? 1 : 0)) return std::nullopt;
  if (negative) return magnitude == kMax + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

// Hours from then to now as a real number, 0 when then is later: whole
// hours plus the rest's fraction, over nanoseconds held within int64.
double hoursBetween(const orbilune::model::DateTime& then, const orbilune::model::DateTime& now) {
  constexpr int64_t kHour = 3'600'000'000'000;
  // One second is held back so that adding the nanosecond difference, always under a second,
  // cannot overflow.
  constexpr int64_t kMaxSeconds = INT64_MAX / 1'000'000'000 - 1;
  const int64_t seconds = now.unix() - then.unix();  // both within years 1..9999
  if (seconds < 0) return 0;
  if (seconds > kMaxSeconds) return static_cast<double>(INT64_MAX / kHour);
  const int64_t nanos = seconds * 1'000'000'000 + (now.nanosecond() - then.nanosecond());
  if (nanos <= 0) return 0;
  // 90 minutes gives 1 whole hour plus 1.8e12 / 3.6e12, so 1.5.
  return static_cast<double>(nanos / kHour) + static_cast<double>(nanos % kHour) / 3.6e12;
}

}  // namespace

std::vector<std::string> normalizeTrendPlatforms(const std::vector<std::string>& platforms) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen;
  for (const std::string& p : platforms) {
    std::string t = trimmedRule(p);
    // Compared after trimming: " douyin", "" and "douyin" leave a single "douyin", while "Douyin"
    // would stay as a separate entry.
    if (t.empty() || seen.contains(t)) continue;
    seen.insert(t);
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<std::string> trendPlatformsFromQuery(const std::vector<std::pair<std::string, std::string>>& query) {
  std::vector<std::string> all;
  // Looping over the names on the outside puts "platforms" first whatever the query order:
  // platform=a&platforms=b,c gives b, c, a.
  for (std::string_view name : {"platforms", "platform"}) {
    for (const auto& [key, value] : query) {
      if (key != name) continue;
      for (std::string_view piece : platform::split(value, ',')) all.emplace_back(piece);
    }
  }
  return normalizeTrendPlatforms(all);
}

int64_t trendLimitFromQuery(std::optional<std::string_view> limit, int64_t fallback, int64_t maxLimit) {
  int64_t value = fallback;
  if (limit) {
    const std::string_view t = platform::trimSpace(*limit);
    if (!t.empty()) {
      if (auto n = parseDecimal(t)) value = *n;
    }
  }
  // The default comes before the caps, so the fallback is bounded as well. "0" becomes 18, not the
  // fallback, and "250" with no maxLimit becomes 100.
  if (value < 1) value = 18;
  if (maxLimit >= 1 && maxLimit < value) value = maxLimit;
  if (value > 100) value = 100;
  return value;
}

TrendSourceStatus trendSourceStatus(const config::TrendDataConfig& settings) {
  TrendSourceStatus s;
  s.Enabled = settings.enabled;
  s.Provider = trimmedRule(settings.provider);
  s.SourceLabel = trimmedRule(settings.source_label);
  if (s.SourceLabel.empty()) s.SourceLabel = s.Provider;
  s.Mode = "central_hotspot_service";
  s.ClientRole = "query_and_cache";
  s.CacheTTL = settings.cache_ttl_seconds;
  s.MaxLimit = settings.max_limit;
  const std::pair<const char*, const std::string*> required[] = {
      {"trend_data.provider", &settings.provider},
      {"trend_data.base_url", &settings.base_url},
      {"trend_data.hot_endpoint", &settings.hot_endpoint},
      {"trend_data.api_key", &settings.api_key},
  };
  for (const auto& [name, value] : required) {
    // Reports the setting's name, never its value, which matters for the API key.
    if (platform::trimSpace(*value).empty()) s.MissingFields.emplace_back(name);
  }
  // A disabled feed is not configured even with all its settings filled in.
  s.Configured = s.Enabled && s.MissingFields.empty();
  return s;
}

TrendForecast buildTrendForecast(const orbilune::model::DateTime& now, const orbilune::model::TrendItem& item) {
  const double age = hoursBetween(item.CapturedAt, now);
  // Loses 4 points an hour from 100: 60 after 10 hours, and the floor of 18 from 20.5 hours on.
  const double freshness = std::clamp(100.0 - 4.0 * age, 18.0, 100.0);

  const std::string risk = lowerAscii(platform::trimSpace(item.RiskLevel));
  // An empty or unknown risk level is treated as low risk, both here and in the base below.
  const double factor = risk == "high" ? 0.72 : risk == "medium" ? 0.88 : 1.0;
  const int64_t base = risk == "high" ? 40 : risk == "medium" ? 48 : 56;

  // In this order, in double precision, cut toward zero: the stored numbers
  // depend on it.
  const double expected = factor * ((1.0 + freshness / 165.0) * static_cast<double>(item.HeatScore));
  int64_t heat = item.HeatScore;
  if (expected > static_cast<double>(item.HeatScore)) {
    // Beyond the range of int64 the heat stays as it is.
    if (expected < 9.2e18) heat = static_cast<int64_t>(expected);
  }
  const int64_t delta = heat - item.HeatScore;

  TrendForecast f{.ID = item.ID,
                  .Platform = item.Platform,
                  .Source = item.Source,
                  .Keyword = item.Keyword,
                  .Title = item.Title,
                  .URL = item.URL,
                  .Category = item.Category,
                  .Summary = item.Summary,
                  .RiskLevel = item.RiskLevel,
                  .Status = item.Status,
                  .CapturedAt = item.CapturedAt,
                  .HeatScore = item.HeatScore,
                  .ForecastHeat = heat,
                  .ForecastDelta = delta};
  // Freshness 60 at low risk gives 15 + 56 = 71.
  f.ConfidenceScore = std::clamp<int64_t>(static_cast<int64_t>(freshness * 0.25) + base, 35, 92);
  // The bounds are inclusive: exactly 6 hours still gives "6-12h".
  f.ForecastWindow = age <= 6 ? "6-12h" : age <= 16 ? "12-24h" : "within 24h";
  f.ForecastLabel = delta >= 1200 ? "high probability rising" : delta >= 400 ? "steadily strengthening" : "watch";

  // Shown with the item's own capitalization; the lower-case copy above serves only the
  // comparisons.
  std::string shownRisk = trimmedRule(item.RiskLevel);
  if (shownRisk.empty()) shownRisk = "low";
  // printf's %.0f: to the nearest whole number, exact halves to the even one.
  char hours[400];
  std::snprintf(hours, sizeof hours, "%.0f", age);
  f.Reason = "Heat " + std::to_string(item.HeatScore) + ", collected " + hours + " hours ago, risk " + shownRisk + ".";
  return f;
}

}  // namespace orbilune::service::workspace::trends
