#pragma once
// The time text of the experience tables.

#include <string>

namespace orbilune::repository {

// The current time as "YYYY-MM-DD HH:MM:SS" in UTC.
std::string experienceNow();

}  // namespace orbilune::repository
