#pragma once
// Identifiers and time texts the repositories fill into records.

#include <string>

namespace orbilune::repository {

// A random UUID version 4 in its 36-character form.
std::string newUUID();

// The current time as "YYYY-MM-DD HH:MM:SS" in UTC (the experience tables).
std::string experienceNow();

}  // namespace orbilune::repository
