/*
 * Fetches trend rows from a configured HTTP feed and turns its loosely shaped JSON into TrendItem
 * rows. fetchRealTrendItems drives the whole path: trendFeedURL checks the address and merges the
 * query, the client sends one GET, and normalizeTrendPayload finds the list in the answer and
 * reads each entry under several possible key names. Missing fields stay empty during normalizing
 * and get their defaults only when the rows are built. Every failure comes back as an error
 * result, and an answer without usable rows counts as a failure too. Nothing is stored here, and
 * no state is kept between calls apart from the settings.
 */
#include "internal/service/workspace/trends/trend_feed.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "pkg/platform/float_text.h"
#include "pkg/platform/http/percent.h"
#include "pkg/platform/httpclient/client.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value_field.h"
#include "pkg/platform/text.h"
#include "pkg/platform/url/escape.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::trends {

using orbilune::model::DateTime;
using orbilune::model::TrendItem;
using platform::Error;
using platform::Result;
using platform::Value;

namespace {

std::string trimmed(std::string_view s) { return std::string(platform::trimSpace(s)); }

// The text a scalar stands for; nullopt for null, lists and maps.
std::optional<std::string> scalarText(const Value& v) {
  // Numbers and booleans count as text, because a feed may send a title such as 2024 without
  // quotes; it is then read as "2024".
  switch (v.kind()) {
    case Value::Kind::String: return *v.getString();
    case Value::Kind::Bool: return *v.getBool() ? "true" : "false";
    case Value::Kind::Int: return std::to_string(*v.getInt());
    case Value::Kind::Uint: return std::to_string(*v.getUint());
    case Value::Kind::Double: return platform::formatFloatJson(*v.getDouble());
    default: return std::nullopt;
  }
}

// A decimal integer with an optional sign, nothing else.
std::optional<int64_t> decimalInt(std::string_view s) {
  bool negative = false;
  // Only one sign is taken off, so "+-5" fails the digit check below, and a lone "-" fails as
  // empty.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  // Read as negative so that the smallest int64 fits.
  int64_t value = 0;
  for (char c : s) {
    const int d = c - '0';
    // Checks before multiplying, since signed overflow is undefined. With value at
    // -922337203685477580, the digit 8 still fits and gives the smallest int64, while for 9 the
    // bound rounds to -922337203685477579 and the text is refused.
    if (value < (std::numeric_limits<int64_t>::min() + d) / 10) return std::nullopt;
    value = value * 10 - d;
  }
  if (negative) return value;
  // 9223372036854775808 without a minus sign was read as the smallest int64, which has no positive
  // counterpart, so negating it would overflow.
  if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
  return -value;
}

// Cuts off the fraction, 12.9 to 12, and clamps what does not fit, because casting an out-of-range
// double or NaN to int64 is undefined.
int64_t truncatedDouble(double d) {
  // As a double this literal rounds up to 2^63, one more than the largest int64, so the comparison
  // below has to be >= and not >.
  constexpr double kMax = 9223372036854775807.0;
  if (std::isnan(d)) return 0;
  if (d >= kMax) return std::numeric_limits<int64_t>::max();
  if (d <= -kMax) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

bool isHex(char c) { return platform::hexDigitValue(c) >= 0; }

// The first '%' in s that does not start a two-digit escape, if any.
std::optional<std::string> badEscape(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // The length test comes first, so a '%' among the last two characters is reported without
    // reading past the end.
    if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
      // Returns at most three characters for the message: "%zz" from "a%zz1", or just "%4" from
      // "a%4".
      return std::string(s.substr(i, std::min<std::size_t>(3, s.size() - i)));
    }
  }
  return std::nullopt;
}

// The fault of a feed address, or nullopt when it is an absolute URL with a
// host, a numeric port if any, and well-formed escapes.
std::optional<std::string> addressFault(const std::string& raw) {
  const auto quoted = [&](std::string_view why) { return "parse \"" + raw + "\": " + std::string(why); };
  // Read as unsigned so that bytes from 0x80 up do not turn negative and look like control
  // characters.
  for (unsigned char c : raw) {
    if (c < 0x20 || c == 0x7f) return quoted("net/url: invalid control character in URL");
  }
  // The first colon ends the scheme. "localhost:8080/hot" therefore gets past the scheme check
  // with "localhost" and fails next with "missing host", because no "//" follows.
  const std::size_t colon = raw.find(':');
  const bool schemeOk =
      colon != std::string::npos && colon > 0 &&
      std::isalpha(static_cast<unsigned char>(raw[0])) &&
      std::all_of(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      });
  if (!schemeOk) return quoted("missing protocol scheme");
  std::string_view rest = std::string_view(raw).substr(colon + 1);
  if (!rest.starts_with("//")) return quoted("missing host");
  rest.remove_prefix(2);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // User info is skipped for the checks only and stays in the address. The last '@' is the
  // divider, so an earlier one belongs to the user info.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  // An IPv6 host contains colons itself, so its port is looked for after the bracket: "[::1]:80"
  // splits into "[::1]" and ":80".
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return quoted("missing ']' in host");
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
  } else if (const std::size_t c = authority.rfind(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c);
  }
  if (host.empty() || host == "[]") return quoted("missing host");
  // The port still carries its colon here. A colon without digits passes, and text after ']' that
  // does not begin with a colon is refused.
  if (!port.empty() && (!port.starts_with(':') ||
                        !std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; }))) {
    return quoted("invalid port \"" + std::string(port) + "\" after host");
  }
  const std::string_view pathAndQuery = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  // Only the path has its escapes checked; bad ones in the query are dropped pair by pair in
  // parseQuery.
  const std::string_view path = pathAndQuery.substr(0, pathAndQuery.find_first_of("?#"));
  if (auto bad = badEscape(path)) return quoted("invalid URL escape \"" + *bad + "\"");
  return std::nullopt;
}

using QueryValues = std::map<std::string, std::vector<std::string>>;

// The form pairs of a query; pairs with a ';' or a bad escape are dropped.
QueryValues parseQuery(std::string_view query) {
  QueryValues out;
  for (std::string_view pair : platform::split(query, '&')) {
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    const std::size_t eq = pair.find('=');
    const std::string_view k = pair.substr(0, eq);
    // A pair without '=' is kept as a key with an empty value.
    const std::string_view v = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    // Checked before decoding, because the outcome of percentDecode is not looked at.
    if (badEscape(k) || badEscape(v)) continue;
    std::string key, value;
    platform::http::percentDecode(k, true, key);
    platform::http::percentDecode(v, true, value);
    // A repeated key collects its values in the order they appear.
    out[key].push_back(std::move(value));
  }
  return out;
}

// The map sorts the keys, so equal parameters always give the same text: b=3&a=1&a=2 comes out as
// a=1&a=2&b=3.
std::string encodeQuery(const QueryValues& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    for (const std::string& value : list) {
      if (!out.empty()) out += '&';
      out += platform::queryEscape(key);
      out += '=';
      out += platform::queryEscape(value);
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts, char sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string orElse(std::string value, std::string_view fallback) {
  return value.empty() ? std::string(fallback) : std::move(value);
}

}  // namespace

// The order of keys is the priority. A key that is absent, blank, null, a list or a map passes the
// search on to the next: with title "  " and name 12 the result is "12". An empty result means
// that no key had text.
std::string firstMapString(const Value::Map& item, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    const auto it = item.find(std::string(key));
    if (it == item.end()) continue;
    if (auto text = scalarText(it->second)) {
      std::string t = trimmed(*text);
      if (!t.empty()) return t;
    }
  }
  return {};
}

// The first key that holds a number decides, even when it is zero: heat_score 0 with heat 50 gives
// 0. A string must be a whole decimal integer, so "12.5" is passed over and the next key is tried.
// Without any number the result is 0, which callers cannot tell from a real zero.
int64_t firstMapInt(const Value::Map& item, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    const auto it = item.find(std::string(key));
    if (it == item.end()) continue;
    const Value& v = it->second;
    switch (v.kind()) {
      case Value::Kind::Int: return *v.getInt();
      case Value::Kind::Uint:
        // Clamped while still unsigned, since a value above the int64 range would otherwise turn
        // negative.
        return static_cast<int64_t>(std::min<uint64_t>(*v.getUint(), std::numeric_limits<int64_t>::max()));
      case Value::Kind::Double: return truncatedDouble(*v.getDouble());
      case Value::Kind::String:
        if (auto n = decimalInt(platform::trimSpace(*v.getString()))) return *n;
        // Leaves the switch only; the loop goes on with the next key.
        break;
      default: break;
    }
  }
  return 0;
}

std::optional<DateTime> firstMapTime(const Value::Map& item, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    const auto it = item.find(std::string(key));
    if (it == item.end()) continue;
    const std::string* text = it->second.getString();
    // A numeric timestamp is passed over, not converted; only RFC 3339 text is accepted.
    if (!text) continue;
    if (auto t = DateTime::parseRFC3339(platform::trimSpace(*text))) return *t;
  }
  return std::nullopt;
}

// Elements that are not maps are skipped, so the result can be shorter than the list. No defaults
// are set here: absent values stay empty, zero or nullopt, and fetchRealTrendItems decides what
// replaces them.
std::vector<ExternalTrendItem> normalizeTrendList(const Value::List& list) {
  std::vector<ExternalTrendItem> out;
  out.reserve(list.size());
  for (const Value& element : list) {
    const Value::Map* m = element.asMap();
    if (!m) continue;
    out.push_back({.platform = firstMapString(*m, {"platform", "source_platform", "channel"}),
                   .keyword = firstMapString(*m, {"keyword", "query", "topic", "term"}),
                   .title = firstMapString(*m, {"title", "name", "topic_title", "desc"}),
                   .url = firstMapString(*m, {"url", "link", "jump_url"}),
                   .heatScore = firstMapInt(*m, {"heat_score", "heat", "score", "hot_value", "hot"}),
                   .category = firstMapString(*m, {"category", "tag", "industry"}),
                   .summary = firstMapString(*m, {"summary", "description", "content", "reason"}),
                   .riskLevel = firstMapString(*m, {"risk_level", "risk", "safety_level"}),
                   .source = firstMapString(*m, {"source", "provider"}),
                   .capturedAt = firstMapTime(*m, {"captured_at", "timestamp", "created_at", "updated_at"})});
  }
  return out;
}

// Accepts a bare list, a list under one of the outer keys, or a list one map deeper, such as
// {"data":{"items":[...]}}. Any other shape gives an empty result, which the caller reports as an
// error.
std::vector<ExternalTrendItem> normalizeTrendPayload(const Value& payload) {
  if (const Value::List* list = payload.asList()) return normalizeTrendList(*list);
  if (!payload.asMap()) return {};
  for (std::string_view outer : {"data", "items", "list", "results", "trends"}) {
    const Value* v = payload.find(outer);
    if (!v) continue;
    // The first list found wins even if it is empty: with {"data":[],"items":[...]} the items are
    // never looked at.
    if (const Value::List* list = v->asList()) return normalizeTrendList(*list);
    // A map without a list inside does not end the search; the next outer key is tried.
    if (v->asMap()) {
      for (std::string_view inner : {"items", "list", "results", "trends"}) {
        const Value* w = v->find(inner);
        if (w && w->asList()) return normalizeTrendList(*w->asList());
      }
    }
  }
  return {};
}

// Joins base and endpoint, checks the result and merges the request's parameters into a query the
// settings may already hold. "/hot?limit=5&lang=en" with limit 20 and workspace ws-1 ends as
// "/hot?client=desktop&lang=en&limit=20&workspace_id=ws-1".
Result<std::string> trendFeedURL(const config::TrendDataConfig& settings, const std::string& workspaceID,
                                 const std::vector<std::string>& platforms, int64_t limit,
                                 std::string_view category) {
  std::string base = trimmed(settings.base_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::string endpoint = trimmed(settings.hot_endpoint);
  // Together with the slashes taken off the base, this leaves one slash at the joint, whichever
  // side was configured with it. An empty endpoint becomes "/".
  if (!endpoint.starts_with('/')) endpoint.insert(endpoint.begin(), '/');
  const std::string raw = base + endpoint;
  if (auto fault = addressFault(raw)) return platform::fail(*fault);

  // The fragment is cut off first, so a '?' inside it is not taken for the start of the query, and
  // it goes back on after the new parameters.
  const std::size_t hash = raw.find('#');
  const std::string fragment = hash == std::string::npos ? std::string() : raw.substr(hash);
  const std::string beforeFragment = raw.substr(0, hash);
  const std::size_t question = beforeFragment.find('?');
  QueryValues query =
      question == std::string::npos ? QueryValues{} : parseQuery(std::string_view(beforeFragment).substr(question + 1));
  // Assignment replaces whatever the configured endpoint gave for these names; push_back would
  // send both values.
  query["limit"] = {std::to_string(limit)};
  query["workspace_id"] = {workspaceID};
  query["client"] = {"desktop"};
  const std::string c = trimmed(category);
  // For an empty category or "all" nothing is set, so a category written into the configured
  // endpoint stays in force.
  if (!c.empty() && c != "all") query["category"] = {c};
  if (!platforms.empty()) query["platforms"] = {joined(platforms, ',')};
  // The '?' can be added unconditionally, because at least limit, workspace_id and client are
  // present.
  return beforeFragment.substr(0, question) + "?" + encodeQuery(query) + fragment;
}

TrendFeed::TrendFeed(config::TrendDataConfig settings) : settings_(std::move(settings)) {}

// Makes one request without retrying and returns either at least one row or an error that says
// which step failed. The given time stamps the rows, so all rows of a call agree on it.
Result<std::vector<TrendItem>> TrendFeed::fetchRealTrendItems(const platform::Context& ctx,
                                                              const std::string& workspaceID,
                                                              const std::vector<std::string>& platforms,
                                                              int64_t limit, std::string_view category,
                                                              const DateTime& now) const {
  auto url = trendFeedURL(settings_, workspaceID, platforms, limit, category);
  if (!url) return platform::fail(Error("trend_data endpoint is invalid: " + url.error().message(), url.error()));
  // Only the web schemes: the client would otherwise read file:// and the like.
  const std::string scheme = url->substr(0, url->find(':'));
  if (!platform::equalFoldAscii(scheme, "http") && !platform::equalFoldAscii(scheme, "https")) {
    return platform::fail("trend_data request failed: Get \"" + *url + "\": unsupported protocol scheme \"" +
                          scheme + "\"");
  }

  platform::httpclient::Request req{.method = "GET", .url = *url};
  req.headers = {{"Accept", "application/json"},
                 {"X-OrbiLune-Client", "desktop"},
                 {"X-OrbiLune-Trend-Mode", "central-query"}};
  // A blank key sends neither header, so an open feed gets no empty credentials.
  if (const std::string key = trimmed(settings_.api_key); !key.empty()) {
    req.headers.emplace_back("Authorization", "Bearer " + key);
    req.headers.emplace_back("X-API-Key", key);
  }
  // Zero or a negative setting means 20 seconds, not an unlimited wait.
  const int64_t seconds = settings_.timeout_seconds > 0 ? settings_.timeout_seconds : 20;
  // A client of its own per call, redirects off: a redirect would carry
  // X-API-Key to the host it names.
  const platform::httpclient::Client client({.timeout = std::chrono::seconds(seconds),
                                             .followRedirects = false,
                                             .maxBodyBytes = kTrendFeedMaxBody,
                                             .overLimit = platform::httpclient::OverLimit::Truncate});
  // A body over the limit is cut instead of refused, so an oversized answer usually shows up below
  // as a JSON parse error.
  auto resp = client.send(ctx, req);
  if (!resp) return platform::fail(Error("trend_data request failed: " + resp.error().message(), resp.error()));
  // With redirects off, a 3xx answer ends here as a failure as well.
  if (resp->status < 200 || resp->status > 299) {
    return platform::fail("trend_data returned status " + std::to_string(resp->status) + ": " +
                          trimmed(resp->body));
  }
  // Nesting is measured on the raw text, so too deep a body is turned down before readValue builds
  // anything from it.
  if (auto deep = platform::json::nestingError(resp->body)) {
    return platform::fail("trend_data JSON parse failed: " + *deep);
  }
  auto payload = platform::json::readValue(resp->body);
  if (!payload) {
    return platform::fail(Error("trend_data JSON parse failed: " + payload.error().message(), payload.error()));
  }

  const std::vector<ExternalTrendItem> items = normalizeTrendPayload(*payload);
  // Reached when no list was found or it held no maps, such as {"data":[]}. The error after the
  // loop covers entries that were there but had neither keyword nor title.
  if (items.empty()) return platform::fail("trend_data returned no usable trend items");
  const std::string provider = trimmed(settings_.provider);
  std::vector<TrendItem> rows;
  rows.reserve(items.size());
  for (const ExternalTrendItem& item : items) {
    // Either of the two is enough, since each stands in for the other below; with both missing
    // there is nothing to show.
    if (item.keyword.empty() && item.title.empty()) continue;
    // The id is new on each fetch, so the same feed entry fetched twice gives two different ids
    // and cannot be matched by them.
    rows.push_back({.ID = platform::newUUIDv4(),
                    .WorkspaceID = workspaceID,
                    .Platform = orElse(item.platform, "unknown"),
                    .Source = orElse(item.source, provider),
                    .Keyword = orElse(item.keyword, item.title),
                    .Title = orElse(item.title, item.keyword),
                    .URL = item.url,
                    .HeatScore = item.heatScore,
                    .Category = orElse(item.category, "general"),
                    .Summary = item.summary,
                    .RiskLevel = orElse(item.riskLevel, "medium"),
                    .Status = "candidate",
                    .CapturedAt = item.capturedAt ? item.capturedAt->utc() : now,
                    .CreatedAt = now,
                    .UpdatedAt = now});
  }
  // For example {"data":[{"url":"x"}]}: one entry was normalized, but the loop skipped it.
  if (rows.empty()) return platform::fail("trend_data returned no valid trend items");
  return rows;
}

}  // namespace orbilune::service::workspace::trends
