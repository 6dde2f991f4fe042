#pragma once
// The process's environment variables, read through one place.

#include <optional>
#include <string>
#include <string_view>

namespace orbilune::platform {

// The variable's value; none when it is not set (set but empty is "").
std::optional<std::string> lookupEnv(std::string_view name);

}  // namespace orbilune::platform
