#pragma once
// Where the running program lives, so the code can find the files installed
// beside it.

#include <filesystem>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform::fs {

// The running executable, symbolic links resolved.
Result<std::filesystem::path> executablePath();
// Its directory.
Result<std::filesystem::path> executableDir();

// The first program argument as main received it, for when the executable
// cannot be found; empty until main records it.
void setProgramArgument(std::string_view argv0);
std::string programArgument();

}  // namespace orbilune::platform::fs
