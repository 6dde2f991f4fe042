#include "pkg/platform/local_day.h"

#include <ctime>

#include <fmt/format.h>

namespace orbilune::platform {
namespace {

using std::chrono::system_clock;

std::tm localParts(system_clock::time_point t) {
  const auto secs =
      static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

std::string dateText(const std::tm& tm) {
  return fmt::format("{:04d}-{:02d}-{:02d}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string dateOf(system_clock::time_point t) { return dateText(localParts(t)); }

// The first instant of the local day in tm moved by `days`. mktime
// normalises the day of the month and picks the zone's offset for that date;
// where a clock change skips 00:00 it may land before the day, so it steps
// on by minutes until the date is the wanted one.
system_clock::time_point midnightOf(std::tm tm, int days) {
  tm.tm_mday += days;
  tm.tm_hour = 12;
  tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  const std::time_t noon = std::mktime(&tm);
  const std::string want = dateOf(system_clock::time_point(std::chrono::seconds(noon)));
  tm.tm_hour = 0;
  tm.tm_isdst = -1;
  auto at = system_clock::time_point(std::chrono::seconds(std::mktime(&tm)));
  for (int i = 0; i < 24 * 60 && dateOf(at) < want; ++i) at += std::chrono::minutes(1);
  return at;
}

bool digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

std::string localDateText(system_clock::time_point t) { return dateText(localParts(t)); }

std::string localDateBefore(system_clock::time_point t) {
  // Noon of the day before never falls into a clock change.
  std::tm tm = localParts(t);
  tm.tm_mday -= 1;
  tm.tm_hour = 12;
  tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return dateOf(system_clock::time_point(std::chrono::seconds(std::mktime(&tm))));
}

system_clock::time_point nextLocalMidnight(system_clock::time_point t) { return midnightOf(localParts(t), 1); }

std::optional<system_clock::time_point> localDayStart(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  const auto y = date.substr(0, 4), m = date.substr(5, 2), d = date.substr(8, 2);
  if (!digits(y) || !digits(m) || !digits(d)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = number(y) - 1900;
  tm.tm_mon = number(m) - 1;
  tm.tm_mday = number(d);
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31) return std::nullopt;
  const auto start = midnightOf(tm, 0);
  if (localDateText(start) != date) return std::nullopt;  // 31 of a 30-day month
  return start;
}

}  // namespace orbilune::platform
