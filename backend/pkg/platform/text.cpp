#include "pkg/platform/text.h"

#include <ctime>

#include <fmt/format.h>

namespace orbilune::platform {

namespace {

using std::chrono::system_clock;

std::string rfc3339(const std::tm& tm, long offsetSeconds) {
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", tm.tm_year + 1900, tm.tm_mon + 1,
                                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (offsetSeconds == 0) {
    out += 'Z';
    return out;
  }
  const char sign = offsetSeconds < 0 ? '-' : '+';
  const long abs = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  out += fmt::format("{}{:02d}:{:02d}", sign, abs / 3600, (abs / 60) % 60);
  return out;
}

std::time_t wholeSeconds(system_clock::time_point t) {
  return static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
}

}  // namespace

std::string rfc3339Local(system_clock::time_point t) {
  const std::time_t secs = wholeSeconds(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return rfc3339(tm, tm.tm_gmtoff);
}

std::string rfc3339UTC(system_clock::time_point t) {
  const std::time_t secs = wholeSeconds(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return rfc3339(tm, 0);
}

}  // namespace orbilune::platform
