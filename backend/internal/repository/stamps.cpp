/*
 * Turns the clock's RFC 3339 text into the experience tables' form: 2006-01-02T15:04:05Z becomes
 * 2006-01-02 15:04:05.
 */
#include "internal/repository/stamps.h"

#include "internal/model/datetime.h"

namespace orbilune::repository {

std::string experienceNow(const platform::WallClock& clock) {
  std::string s = model::DateTime::nowUTC(clock).rfc3339();  // 2006-01-02T15:04:05Z
  s[10] = ' ';
  s.resize(19);
  return s;
}

}  // namespace orbilune::repository
