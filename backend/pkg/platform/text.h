#pragma once
// Small text forms shared across layers: timestamps, random identifiers
// and the loopback-host test.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace orbilune::platform {

// RFC 3339 in the local zone with its numeric offset, whole seconds
// ("2026-12-15T19:50:22+01:00"); "Z" when the offset is zero.
std::string rfc3339Local(std::chrono::system_clock::time_point t);
// RFC 3339 in UTC, whole seconds ("2026-12-15T18:50:22Z").
std::string rfc3339UTC(std::chrono::system_clock::time_point t);

}  // namespace orbilune::platform
