/*
 * Reduces lists of JSON records to summary figures: totals, rows per platform, account and
 * category, and a forecast for each trend. Figures are read through num and numAt, which give 0
 * for what they cannot read, and are summed with saturating helpers, so a strange record shifts a
 * number instead of stopping the pass. OrderedRows gathers rows in first-seen order, and the
 * stable sorts that follow keep that order between equal rows. Nothing is kept between calls; the
 * results are new Json values.
 */
#include "app/screens/ops_compute.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "app/models/json_read.h"

namespace orbilune::app::screens::ops {

namespace {

using core::Json;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Sums of server figures saturate instead of overflowing.
int64_t add(int64_t a, int64_t b) {
  int64_t out = 0;
  // A sum can overflow only when both operands have the same sign, so the sign of b alone tells
  // which limit was passed.
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kMax : kMin;
  return out;
}

int64_t sub(int64_t a, int64_t b) {
  int64_t out = 0;
  // A difference overflows upward only when b is negative and downward only when b is positive.
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? kMax : kMin;
  return out;
}

int64_t mul(int64_t a, int64_t b) {
  int64_t out = 0;
  // A product with 0 cannot overflow, so comparing the two signs is enough to pick the limit.
  if (__builtin_mul_overflow(a, b, &out)) return (a < 0) != (b < 0) ? kMin : kMax;
  return out;
}

// Treats a null value like a missing key, so callers have one case to handle. The pointer leads
// into obj and holds only while obj lives and is not changed.
const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// obj[key] as text, fallback when absent or null.
QString textAt(const Json& obj, const char* key, const QString& fallback = {}) {
  const Json* v = member(obj, key);
  return v ? models::textForm(*v) : fallback;
}

// Gives an explicit null for a missing key, so the row still carries the key.
Json copied(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  return v ? *v : Json(nullptr);
}

QString platformKey(const Json& record) { return textAt(record, "platform", QStringLiteral("unknown")); }

void sortDescending(std::vector<Json>& rows, const char* key) {
  // Reads the key with numAt, so rows without it sort as 0. Stability matters: ties must keep the
  // order the rows came in.
  std::stable_sort(rows.begin(), rows.end(),
                   [key](const Json& a, const Json& b) { return numAt(a, key) > numAt(b, key); });
}

// Rows kept by key in first-seen order.
class OrderedRows {
 public:
  // Calls make only for a new key. The reference points into rows_, and the next insertion may
  // move the rows, so finish with it before adding another key.
  Json& at(const QString& key, const std::function<Json()>& make) {
    auto it = index_.find(key);
    if (it != index_.end()) return rows_[it->second];
    index_.emplace(key, rows_.size());
    rows_.push_back(make());
    return rows_.back();
  }
  // A repeated key replaces the row but keeps its first position: keys a, b, a leave two rows, a
  // with the later data and then b.
  void put(const QString& key, Json row) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      rows_[it->second] = std::move(row);
      return;
    }
    index_.emplace(key, rows_.size());
    rows_.push_back(std::move(row));
  }
  Json* find(const QString& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &rows_[it->second];
  }
  // Moves the rows out while index_ keeps its old positions, so the object must not be used
  // afterwards.
  std::vector<Json> take() { return std::move(rows_); }

 private:
  // Holds positions instead of pointers, since rows_ may reallocate as it grows.
  std::map<QString, size_t> index_;
  std::vector<Json> rows_;
};

void addTo(Json& row, const char* key, int64_t by) { row[key] = add(numAt(row, key), by); }

}  // namespace

int64_t num(const Json& value) {
  if (value.is_number_integer()) {
    // Unsigned values are handled apart because one above kMax would turn negative in a plain
    // int64 read.
    if (value.is_number_unsigned()) {
      const auto u = value.get<uint64_t>();
      return u > uint64_t(kMax) ? kMax : int64_t(u);
    }
    return value.get<int64_t>();
  }
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    // NaN fails every comparison, so it would slip past both limits below into a cast with no
    // defined result. Infinities are caught by the limits.
    if (std::isnan(d)) return 0;
    // 2^63 is exactly representable; anything at or past it is out of range.
    if (d >= 9223372036854775808.0) return kMax;
    if (d <= -9223372036854775808.0) return kMin;
    return int64_t(d);
  }
  // Other values go through their text: " +42 " gives 42, while "12.5", "1e3" and a lone "-" give
  // 0.
  const QString text = value.is_null() ? QString() : models::textForm(value).trimmed();
  if (text.isEmpty()) return 0;
  qsizetype i = 0;
  if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) i = 1;
  if (i == text.size()) return 0;
  for (qsizetype k = i; k < text.size(); ++k) {
    if (text[k] < QLatin1Char('0') || text[k] > QLatin1Char('9')) return 0;
  }
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok, 10);
  // Digits beyond 64 bits give 0 here, unlike the number branches, which clamp: the text
  // "99999999999999999999" reads 0, the float 1e20 reads kMax.
  return ok ? n : 0;
}

int64_t numAt(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  return v ? num(*v) : 0;
}

Json decodeMetricSnapshot(const QString& text) {
  const QByteArray bytes = text.trimmed().toUtf8();
  if (bytes.isEmpty()) return Json::object();
  // With the last argument false, bad JSON comes back as a discarded value instead of an
  // exception.
  Json decoded = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (decoded.is_discarded() || !decoded.is_object()) return Json::object();
  return decoded;
}

Json buildDataDeskData(const std::vector<Json>& accounts, const std::vector<Json>& jobs,
                       const std::vector<Json>& trends) {
  OrderedRows platforms;
  OrderedRows accountRows;
  // Creates a platform's row on first mention, with its counters at 0, whether a trend, an account
  // or a job names it first.
  auto platformRow = [&platforms](const QString& key) -> Json& {
    return platforms.at(key, [&key] {
      return Json{{"platform", key.toStdString()}, {"account_count", 0}, {"views", 0},
                  {"engagements", 0},             {"leads", 0},         {"heat", 0}};
    });
  };

  for (const Json& account : accounts) {
    Json row = Json::object();
    row["account_id"] = textAt(account, "id").toStdString();
    row["platform"] = copied(account, "platform");
    row["display_name"] = copied(account, "display_name");
    row["account_name"] = copied(account, "account_name");
    row["auth_status"] = copied(account, "auth_status");
    const Json* health = member(account, "health_status");
    row["health_status"] = health ? *health : Json("unknown");
    row["views"] = 0;
    row["engagements"] = 0;
    row["leads"] = 0;
    row["job_count"] = 0;
    // Rows are keyed by id text, so a later account with the same id replaces the earlier row.
    // Accounts without an id share the empty key.
    accountRows.put(textAt(account, "id"), std::move(row));
  }

  int64_t totalHeat = 0;
  // Trends run before accounts and jobs, which fixes the first-seen order of the platforms and so
  // their order when views are equal.
  for (const Json& trend : trends) {
    const int64_t heat = numAt(trend, "heat_score");
    addTo(platformRow(platformKey(trend)), "heat", heat);
    totalHeat = add(totalHeat, heat);
  }
  for (const Json& account : accounts) addTo(platformRow(platformKey(account)), "account_count", 1);

  int64_t views = 0, engagements = 0, leads = 0;
  for (const Json& job : jobs) {
    const Json snapshot = decodeMetricSnapshot(textAt(job, "metrics_snapshot"));
    const int64_t v = numAt(snapshot, "views");
    // Likes 10, comments 2 and saves 3 with no shares give 15 engagements.
    const int64_t e = add(add(numAt(snapshot, "likes"), numAt(snapshot, "comments")),
                          add(numAt(snapshot, "saves"), numAt(snapshot, "shares")));
    const int64_t l = numAt(snapshot, "leads");
    Json& row = platformRow(platformKey(job));
    addTo(row, "views", v);
    addTo(row, "engagements", e);
    addTo(row, "leads", l);
    const QString accountId = textAt(job, "account_id");
    // A job without an account id is kept away from the row under the empty key. Jobs that match
    // no account still count for their platform and the totals, so the overview can exceed the sum
    // of by_account.
    if (Json* account = accountId.isEmpty() ? nullptr : accountRows.find(accountId)) {
      addTo(*account, "views", v);
      addTo(*account, "engagements", e);
      addTo(*account, "leads", l);
      addTo(*account, "job_count", 1);
    }
    views = add(views, v);
    engagements = add(engagements, e);
    leads = add(leads, l);
  }

  std::vector<Json> byPlatform = platforms.take();
  std::vector<Json> byAccount = accountRows.take();
  sortDescending(byPlatform, "views");
  sortDescending(byAccount, "views");
  Json out = Json::object();
  out["overview"] = Json{{"views", views}, {"engagements", engagements}, {"leads", leads}, {"total_heat", totalHeat}};
  out["by_platform"] = Json(std::move(byPlatform));
  out["by_account"] = Json(std::move(byAccount));
  return out;
}

Json buildTrendForecast(const Json& trend) {
  const int64_t heat = numAt(trend, "heat_score");
  const int64_t rank = numAt(trend, "rank");
  // The lead shrinks by 3 per rank and stops at 18: rank 1 gives 69 (即将上升), rank 10 gives 42
  // (持续走高), rank 18 and later give 18 (保持观察). A missing rank reads 0 and gives 72.
  const int64_t delta = std::max(sub(72, mul(3, rank)), int64_t(18));
  const int64_t forecast = add(heat, delta);
  // delta > 48 / > 24, written as the forecast's lead over the heat.
  const char* label = delta > 48 ? "即将上升" : delta > 24 ? "持续走高" : "保持观察";
  // Heat 120 gives 55 + 10 = 65; from heat 420 on the score stays at 90, and negative heat is held
  // at 55. Limiting the quotient first keeps the sum from overflowing.
  const int64_t confidence = std::clamp<int64_t>(55 + std::min<int64_t>(heat / 12, 35), 55, 92);
  // A trend that is no object yields an object with the forecast fields alone.
  Json out = trend.is_object() ? trend : Json::object();
  out["forecast_label"] = label;
  out["forecast_delta"] = delta;
  out["forecast_heat"] = forecast;
  out["forecast_window"] = "24h";
  out["confidence_score"] = confidence;
  return out;
}

Json buildTrendOpsData(const std::vector<Json>& trends) {
  std::vector<Json> live = trends;
  sortDescending(live, "heat_score");
  std::vector<Json> predictions;
  predictions.reserve(live.size());
  // Built from the list already sorted by heat, so equal forecasts put the hotter trend first:
  // heat 127 at rank 10 and heat 100 at rank 1 both reach 169, and the 127 leads.
  for (const Json& trend : live) predictions.push_back(buildTrendForecast(trend));
  sortDescending(predictions, "forecast_heat");

  OrderedRows categories;
  for (const Json& trend : trends) {
    const QString raw = textAt(trend, "category");
    // Blank categories share one row, but other names are used untrimmed, so "美食" and " 美食" are
    // counted apart.
    const QString key = raw.trimmed().isEmpty() ? QStringLiteral("未分类") : raw;
    Json& row = categories.at(key, [&key] { return Json{{"category", key.toStdString()}, {"count", 0}, {"heat", 0}}; });
    addTo(row, "count", 1);
    addTo(row, "heat", numAt(trend, "heat_score"));
  }
  std::vector<Json> byCategory = categories.take();
  sortDescending(byCategory, "heat");

  Json out = Json::object();
  out["live"] = Json(std::move(live));
  out["predictions"] = Json(std::move(predictions));
  out["by_category"] = Json(std::move(byCategory));
  return out;
}

}  // namespace orbilune::app::screens::ops
