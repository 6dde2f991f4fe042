#pragma once
// Directory helpers of the file layer.

#include <filesystem>

#include "pkg/platform/error.h"
#include "pkg/platform/os_error.h"

namespace orbilune::platform::fs {

// Creates dir and its missing parents; the parents get 0777 and dir itself
// leafMode (both before the umask). An existing directory is fine; the
// first part that cannot be made fails as "mkdir <part>: <reason>".
Result<void> makeDirs(const std::filesystem::path& dir, unsigned leafMode = 0777);

}  // namespace orbilune::platform::fs
