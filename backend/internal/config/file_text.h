#pragma once
// Private to internal/config: the bytes of a configuration file.

#include <filesystem>
#include <optional>
#include <string>

#include "pkg/platform/error.h"

namespace orbilune::config {

// The file's bytes, or nullopt when it does not exist.
platform::Result<std::optional<std::string>> readConfigFile(const std::filesystem::path& path);

}  // namespace orbilune::config
