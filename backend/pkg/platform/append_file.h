#pragma once
// Files the server writes into shared places (the system's temp directory),
// guarded against links and directories planted there by other users.
// Failures read "<op> <path>: <reason>", the reason in lower case.

#include <filesystem>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform {

// Creates dir with its missing parents (parents 0755, dir itself 0700) and
// then requires dir to be a real directory (not a link) owned by this
// process's user and writable by nobody else.
Result<void> ensurePrivateDir(const std::filesystem::path& dir);

// The payload of an append that failed before the file was open.
struct FileNotOpened {};

// Appends data to file with one write, creating the file with mode when it
// is missing. A symbolic link at file is refused, never followed.
Result<void> appendFileNoFollow(const std::filesystem::path& file, std::string_view data, unsigned mode = 0644);

}  // namespace orbilune::platform
