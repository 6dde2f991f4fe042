#pragma once
// Where the running program lives, so the code can find the files installed
// beside it.

#include <filesystem>

#include "pkg/platform/error.h"

namespace orbilune::platform::fs {

// The running executable, symbolic links resolved.
Result<std::filesystem::path> executablePath();
// Its directory.
Result<std::filesystem::path> executableDir();

}  // namespace orbilune::platform::fs
