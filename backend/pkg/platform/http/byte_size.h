#pragma once
// Sizes written as text for body limits: "512", "64K", "64M", "2G" (an
// optional trailing "B"). The units are decimal: 64M is 64,000,000 bytes.

#include <cstdint>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {

Result<int64_t> parseByteSize(std::string_view text);

}  // namespace orbilune::platform::http
