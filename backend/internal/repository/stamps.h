#pragma once
// The time text of the experience tables.

#include <string>

#include "pkg/platform/clock.h"

namespace orbilune::repository {

// The clock's time as "YYYY-MM-DD HH:MM:SS" in UTC.
std::string experienceNow(const platform::WallClock& clock);

}  // namespace orbilune::repository
