#pragma once
// Directory helpers of the file layer.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/os_error.h"

namespace orbilune::platform::fs {

// Creates dir and its missing parents; the parents get parentMode and dir
// itself leafMode (both before the umask). An existing directory is fine;
// the first part that cannot be made fails as "mkdir <part>: <reason>".
Result<void> makeDirs(const std::filesystem::path& dir, unsigned leafMode = 0777, unsigned parentMode = 0777);

struct DirEntry {
  std::string name;
  bool isDirectory = false;  // of the entry itself: a symbolic link is not followed
};

// The entries of dir sorted by name, without "." and "..". "open <dir>: ..."
// when it cannot be opened (isNotExist() tells a missing one), "readdirent
// <dir>: not a directory" for a file.
Result<std::vector<DirEntry>> readDir(const std::filesystem::path& dir);

// A new directory inside parent (this process's working directory when
// parent is empty) named prefix plus six random characters, mode 0700,
// made only if no entry of that name exists. The path keeps parent's form,
// so an empty parent gives a relative path. "mkdir <template>: ..." when
// it cannot be made.
Result<std::filesystem::path> makeUniqueDir(const std::filesystem::path& parent, std::string_view prefix);

// Removes p and everything under it; a missing p is no error.
Result<void> removeAll(const std::filesystem::path& p);

}  // namespace orbilune::platform::fs
