#pragma once
// Calendar days in the server's local zone (TZ): the date text of a point in
// time and the midnights around it, for work that runs once a day.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orbilune::platform {

// "YYYY-MM-DD" of the local calendar day that t falls on.
std::string localDateText(std::chrono::system_clock::time_point t);
// "YYYY-MM-DD" of the local calendar day before the one t falls on.
std::string localDateBefore(std::chrono::system_clock::time_point t);
// 00:00:00 local time of the day after the one t falls on. Where a clock
// change skips that midnight, the first instant of the new day.
std::chrono::system_clock::time_point nextLocalMidnight(std::chrono::system_clock::time_point t);
// The first instant of the local day "YYYY-MM-DD"; nullopt for any other text.
std::optional<std::chrono::system_clock::time_point> localDayStart(std::string_view date);

}  // namespace orbilune::platform
