#pragma once
// Files through one small interface, so the rest of the code names no
// system call. Failures read "<op> <path>: <reason>" (see os_error.h).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"
#include "pkg/platform/fs/file_info.h"
#include "pkg/platform/os_error.h"

namespace orbilune::platform::fs {

// The whole file. "open <p>: ..." when it cannot be opened (isNotExist()
// tells a missing file), "read <p>: ..." when reading fails (a directory).
Result<std::string> readFile(const std::filesystem::path& p);

// The whole content of p when it is a regular file of at most maxBytes, for
// files that someone else names: opened without waiting (a FIFO with no
// writer, a device) and judged by the descriptor opened, never by a look at
// the name first. Anything else fails as "read <p>: not a regular file" (a
// directory, FIFO or device) or "read <p>: file too large", also when the
// file grows past maxBytes while it is read.
Result<std::string> readRegularFile(const std::filesystem::path& p, std::uintmax_t maxBytes);

// Writes data to a temp file beside p, syncs it and moves it into place: a
// reader sees the old file or the whole new one, never a part.
Result<void> writeFileAtomic(const std::filesystem::path& p, std::string_view data, const AtomicWrite& how = {});

// "stat <p>: ..." when p cannot be queried; symbolic links are followed.
Result<FileInfo> stat(const std::filesystem::path& p);
// The same for p itself: a symbolic link is described, not followed ("lstat <p>: ...").
Result<FileInfo> lstat(const std::filesystem::path& p);

}  // namespace orbilune::platform::fs
