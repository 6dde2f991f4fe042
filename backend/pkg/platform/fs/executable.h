#pragma once
// Where the running program lives, so the code can find the files installed
// beside it.

#include <filesystem>
#include <functional>
#include <optional>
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

// What the rules for the program's own directories read; tests hand in
// their own.
struct DirectorySources {
  std::function<Result<std::filesystem::path>()> executableDir;
  // The first program argument; empty when unknown.
  std::function<std::string()> programArgument;
  std::function<Result<std::filesystem::path>()> workingDir;
  std::function<std::optional<std::string>(std::string_view)> env;
  // The system's temporary directory (Env::tempDir); unset counts as /tmp.
  std::function<std::filesystem::path()> tempDir;
  // Whether something exists at the path.
  std::function<bool(const std::string&)> exists;

  // The running process: its executable, argument, working directory,
  // environment and file system.
  static DirectorySources process();
};

}  // namespace orbilune::platform::fs
