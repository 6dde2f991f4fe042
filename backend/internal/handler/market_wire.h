#pragma once
// The market routes' wire records. Strings are written HTML-escaped and the
// envelopes keep their keys in sorted order, as the app has always seen them.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler::market_wire {

namespace json = platform::json;

// One market skill: tags null when it has none, installed_id only for an
// installed one.
struct MarketSkill {
  std::string market_id;
  std::string name;
  std::string description;
  std::string author;
  std::optional<std::vector<std::string>> tags;
  double rating = 0;
  int64_t install_count = 0;
  std::string icon_url;
  std::string version;
  bool is_installed = false;
  std::string installed_id;
  std::string created_at;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("market_id", &MarketSkill::market_id),
                      json::field("name", &MarketSkill::name),
                      json::field("description", &MarketSkill::description),
                      json::field("author", &MarketSkill::author),
                      json::field("tags", &MarketSkill::tags),
                      json::field("rating", &MarketSkill::rating),
                      json::field("install_count", &MarketSkill::install_count),
                      json::field("icon_url", &MarketSkill::icon_url),
                      json::field("version", &MarketSkill::version),
                      json::field("is_installed", &MarketSkill::is_installed),
                      json::field("installed_id", &MarketSkill::installed_id).omitEmpty(),
                      json::field("created_at", &MarketSkill::created_at)};
  }
};

// GET /market/skills; total is the count of data.
struct SearchAnswer {
  std::vector<MarketSkill> data;
  std::string query;
  int64_t total = 0;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("data", &SearchAnswer::data), json::field("query", &SearchAnswer::query),
                      json::field("total", &SearchAnswer::total)};
  }
};

// GET /market/skills/:id/status; installed_id is "" when not installed.
struct StatusAnswer {
  std::string installed_id;
  bool is_installed = false;
  std::string market_id;
  std::string name;
  static constexpr auto kEscaping = json::Escaping::Html;
  static constexpr auto fields() {
    return std::tuple{json::field("installed_id", &StatusAnswer::installed_id),
                      json::field("is_installed", &StatusAnswer::is_installed),
                      json::field("market_id", &StatusAnswer::market_id), json::field("name", &StatusAnswer::name)};
  }
};

}  // namespace orbilune::handler::market_wire
