/*
 * Reads single values out of JSON with as few refusals as possible, and parses dates by hand. The
 * keyed readers first go through find, which treats an absent key, a null and a parent that is no
 * object alike, and then convert what they found. Texts and dates cannot fail: they end in a
 * fallback or in none. Whole numbers can, and readWholeNumber puts the key before the reason so
 * that the caller only has to add the record's name.
 */
#include "app/models/json_read.h"

#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orbilune::app::models {

namespace {

const Json* find(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  // Null counts as missing, which is why the callers' fallbacks cover both cases.
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

std::string kindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    default: return "a " + std::string(v.type_name());
  }
}

std::string doubleText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Zero needs its own case: it lies below 1e-6 and would otherwise be laid out in exponent form.
  // signbit is asked because -0.0 == 0 holds.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // Shortest digits that read back the same, then laid out as the toolkit
  // does: plain decimals from 1e-6 up to below 1e21, exponent form outside.
  char buf[64];
  // 1999.99 comes out as "1.99999e+03". Without the point the digits are 199999, and exponent 3
  // puts four of them before the point.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  const size_t e = sci.find('e');
  std::string digits = sci.substr(0, e);
  const int exponent = std::stoi(sci.substr(e + 1));
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  std::string out;
  const double mag = std::fabs(value);
  if (mag >= 1e-6 && mag < 1e21) {
    if (exponent >= 0) {
      const size_t intLen = static_cast<size_t>(exponent) + 1;
      // Too few digits for the whole part are filled up with zeros: 1200 has digits 12 and
      // exponent 3, so two zeros and ".0" follow.
      if (digits.size() <= intLen) {
        out = digits + std::string(intLen - digits.size(), '0') + ".0";
      } else {
        out = digits.substr(0, intLen) + "." + digits.substr(intLen);
      }
    } else {
      // 0.05 has digit 5 and exponent -2, so one zero goes between the point and the digit.
      out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
  } else {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    // Written from the parsed number to drop the padding: "1.5e-07" becomes "1.5e-7".
    out += std::to_string(std::abs(exponent));
  }
  return negative ? "-" + out : out;
}

QString textForm(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::boolean: return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_float: return QString::fromStdString(doubleText(value.get<double>()));
    case Json::value_t::null: return {};
    // Integers, lists and objects all come here; dump writes an integer as plain digits and [1, 2]
    // as "[1,2]".
    default: return QString::fromStdString(value.dump());
  }
}

QString readText(const Json& obj, std::string_view key, const QString& fallback) {
  const Json* v = find(obj, key);
  return v ? textForm(*v) : fallback;
}

Read<int64_t> wholeNumberOf(const Json& v) {
  if (v.is_number_integer()) {
    // Values above the signed range are stored as unsigned; reading them as int64_t would wrap to
    // a negative number.
    if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
      return std::numeric_limits<int64_t>::max();
    }
    return v.get<int64_t>();
  }
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    if (std::isnan(d)) return 0;
    // The limit is 2^63, one more than the largest int64_t, which a double cannot hold exactly.
    // Both limits must be tested before the cast, whose result is undefined outside the range.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
  }
  return std::unexpected("expected a number, got " + kindName(v));
}

Read<int64_t> readWholeNumber(const Json& obj, std::string_view key) {
  const Json* v = find(obj, key);
  if (!v) return 0;
  auto n = wholeNumberOf(*v);
  if (!n) return std::unexpected(std::string(key) + ": " + n.error());
  return n;
}

std::optional<QDateTime> readDate(const Json& obj, std::string_view key) {
  const Json* v = find(obj, key);
  return v ? parseDate(*v) : std::nullopt;
}

std::optional<QDateTime> parseDate(const Json& value) {
  if (value.is_null()) return std::nullopt;
  // A number goes through its text form too: 20240101 has no dash after the year and so gives
  // none.
  const QString text = textForm(value);
  if (text.isEmpty()) return std::nullopt;
  return parseIso8601(text.toStdString());
}

namespace {

// Reads exactly n digits at s[i], moving i past them.
bool digits(std::string_view s, size_t& i, size_t n, int& out) {
  // On failure neither i nor out changes. Signs and spaces are refused, since every character must
  // be a digit.
  if (i + n > s.size()) return false;
  int v = 0;
  for (size_t k = 0; k < n; ++k) {
    const char c = s[i + k];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  i += n;
  return true;
}

}  // namespace

std::optional<QDateTime> parseIso8601(std::string_view s) {
  size_t i = 0;
  int year = 0, month = 0, day = 0;
  // Each test of i against the size must stand before s[i++], which would otherwise read past the
  // end of a short text.
  if (!digits(s, i, 4, year) || i >= s.size() || s[i++] != '-' || !digits(s, i, 2, month) || i >= s.size() ||
      s[i++] != '-' || !digits(s, i, 2, day)) {
    return std::nullopt;
  }
  const QDate date(year, month, day);
  // The digits alone do not make a date: 2023-02-29 passes the pattern and is dropped here.
  if (!date.isValid()) return std::nullopt;
  if (i == s.size()) return QDateTime(date, QTime(0, 0), Qt::LocalTime);

  if (s[i] != 'T' && s[i] != 't' && s[i] != ' ') return std::nullopt;
  ++i;
  int hour = 0, minute = 0, second = 0, msec = 0;
  if (!digits(s, i, 2, hour) || i >= s.size() || s[i++] != ':' || !digits(s, i, 2, minute)) return std::nullopt;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!digits(s, i, 2, second)) return std::nullopt;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      ++i;
      const size_t start = i;
      // ".1234" adds 100, 20 and 3; the scale is then 0, so further digits add nothing but are
      // still stepped over.
      int scale = 100;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        msec += (s[i] - '0') * scale;  // digits past milliseconds are cut
        scale /= 10;
        ++i;
      }
      if (i == start) return std::nullopt;
    }
  }
  const QTime time(hour, minute, second, msec);
  // Rejects hour 24 and second 60, so a leap second does not parse.
  if (!time.isValid()) return std::nullopt;
  if (i == s.size()) return QDateTime(date, time, Qt::LocalTime);

  int offset = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    const int sign = s[i] == '-' ? -1 : 1;
    ++i;
    int oh = 0, om = 0;
    if (!digits(s, i, 2, oh)) return std::nullopt;
    if (i < s.size() && s[i] == ':') ++i;
    if (i < s.size() && !digits(s, i, 2, om)) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    // In seconds east of UTC: "+05:30" gives 5 * 3600 + 30 * 60 = 19800, and "-05:30" the same
    // with a minus.
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  // Text left after the zone makes the whole value unreadable instead of being ignored.
  if (i != s.size()) return std::nullopt;
  return QDateTime(date, time, QTimeZone(offset)).toUTC();
}

Read<const Json*> requireObject(const Json& value, std::string_view record) {
  if (!value.is_object()) return std::unexpected(std::string(record) + ": expected a JSON object, got " + kindName(value));
  // Points at the caller's value and copies nothing, so it is valid only as long as that value is.
  return &value;
}

std::string fieldError(std::string_view record, std::string_view key, std::string_view why) {
  std::string out(record);
  out.append(": ").append(key).append(": ").append(why);
  return out;
}

}  // namespace orbilune::app::models
