#pragma once
// Reads a whole skill file, with Go's error texts ("open <p>: no such file
// or directory", "read <p>: is a directory").

#include <string>

#include "pkg/platform/error.h"

namespace orbilune::skill {

platform::Result<std::string> readFileText(const std::string& path);
// Whether err (or a cause) says the file does not exist.
bool isFileMissing(const platform::Error& err);

}  // namespace orbilune::skill
