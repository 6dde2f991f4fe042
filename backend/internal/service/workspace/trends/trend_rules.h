#pragma once
// The pure rules every trend endpoint shares: the platform list and the row
// limit read from a query, the status block of the hotspot feed settings,
// and the rule-based short-term forecast of one trend. The blocks carry
// their JSON tables because several replies embed them (the distribution,
// the console, the refresh, the data desk).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "internal/config/config.h"
#include "internal/model/datetime.h"
#include "internal/model/trend_item.h"
#include "pkg/platform/json/field.h"

namespace orbilune::service::workspace::trends {

// Each entry trimmed; empty entries and repeats (exact, case-sensitive; the
// first wins) dropped; the order of first occurrence kept.
std::vector<std::string> normalizeTrendPlatforms(const std::vector<std::string>& platforms);

// Every value of "platforms" split at commas, then every value of
// "platform" split the same way, through normalizeTrendPlatforms. query is
// every decoded pair of the request's query, in order.
std::vector<std::string> trendPlatformsFromQuery(const std::vector<std::pair<std::string, std::string>>& query);

// The "limit" parameter (absent: nullopt) trimmed and read as a decimal
// integer, else fallback; below 1 it is 18; a maxLimit of at least 1 caps
// it; above 100 it is 100.
int64_t trendLimitFromQuery(std::optional<std::string_view> limit, int64_t fallback, int64_t maxLimit);

// Whether the remote hotspot feed is configured and in which role the
// server uses it.
struct TrendSourceStatus {
  bool Enabled = false;
  std::string Provider;     // trimmed
  std::string SourceLabel;  // trimmed, else the provider, else empty
  std::string Mode;
  std::string ClientRole;
  int64_t CacheTTL = 0;
  int64_t MaxLimit = 0;
  bool Configured = false;
  std::vector<std::string> MissingFields;  // "trend_data.<key>" of the blank required settings

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("enabled", &TrendSourceStatus::Enabled),
                      json::field("provider", &TrendSourceStatus::Provider),
                      json::field("source_label", &TrendSourceStatus::SourceLabel),
                      json::field("mode", &TrendSourceStatus::Mode),
                      json::field("client_role", &TrendSourceStatus::ClientRole),
                      json::field("cache_ttl", &TrendSourceStatus::CacheTTL),
                      json::field("max_limit", &TrendSourceStatus::MaxLimit),
                      json::field("configured", &TrendSourceStatus::Configured),
                      json::field("missing_fields", &TrendSourceStatus::MissingFields)};
  }
};

// A new block on each call from the settings as given; it cannot fail.
TrendSourceStatus trendSourceStatus(const config::TrendDataConfig& settings);

// One trend with its expected heat over the next hours.
struct TrendForecast {
  std::string ID;
  std::string Platform;
  std::string Source;
  std::string Keyword;
  std::string Title;
  std::string URL;
  std::string Category;
  std::string Summary;
  std::string RiskLevel;
  std::string Status;
  orbilune::model::DateTime CapturedAt;
  int64_t HeatScore = 0;
  int64_t ForecastHeat = 0;
  int64_t ForecastDelta = 0;       // never negative
  std::string ForecastWindow;      // "6-12h", "12-24h", "within 24h"
  std::string ForecastLabel;       // "watch", "steadily strengthening", "high probability rising"
  int64_t ConfidenceScore = 0;     // 35..92
  std::string Reason;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("id", &TrendForecast::ID),
                      json::field("platform", &TrendForecast::Platform),
                      json::field("source", &TrendForecast::Source),
                      json::field("keyword", &TrendForecast::Keyword),
                      json::field("title", &TrendForecast::Title),
                      json::field("url", &TrendForecast::URL),
                      json::field("category", &TrendForecast::Category),
                      json::field("summary", &TrendForecast::Summary),
                      json::field("risk_level", &TrendForecast::RiskLevel),
                      json::field("status", &TrendForecast::Status),
                      json::field("captured_at", &TrendForecast::CapturedAt),
                      json::field("heat_score", &TrendForecast::HeatScore),
                      json::field("forecast_heat", &TrendForecast::ForecastHeat),
                      json::field("forecast_delta", &TrendForecast::ForecastDelta),
                      json::field("forecast_window", &TrendForecast::ForecastWindow),
                      json::field("forecast_label", &TrendForecast::ForecastLabel),
                      json::field("confidence_score", &TrendForecast::ConfidenceScore),
                      json::field("reason", &TrendForecast::Reason)};
  }
};

// The forecast of item at now: fresher, lower-risk trends are expected to
// rise more. Pure arithmetic; a capture time in the future counts as now.
TrendForecast buildTrendForecast(const orbilune::model::DateTime& now, const orbilune::model::TrendItem& item);

}  // namespace orbilune::service::workspace::trends
