#pragma once
// JSON string encoding for hand-built JSON (log lines). Never fails:
// invalid UTF-8 bytes become U+FFFD.

#include <string>
#include <string_view>

namespace orbilune::platform {

// Appends s as a quoted JSON string.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace orbilune::platform
