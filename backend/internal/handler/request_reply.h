#pragma once
// Helpers every JSON route shares: the {"error": text} answer and a
// whole-number query parameter.

#include <cstdint>
#include <optional>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {
class Ctx;
}

namespace orbilune::handler {

// status with {"error": message}.
platform::Result<void> sendError(platform::http::Ctx& c, int status, std::string_view message);

// A decimal integer with an optional sign, as Go's strconv.Atoi reads it;
// none when absent, empty, not a number or out of the 64-bit range.
std::optional<int64_t> queryInt(const platform::http::Ctx& c, std::string_view name);

}  // namespace orbilune::handler
