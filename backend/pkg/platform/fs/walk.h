#pragma once
// A file-tree walk that never follows symbolic links.

#include <filesystem>
#include <functional>

#include "pkg/platform/error.h"
#include "pkg/platform/fs/file.h"

namespace orbilune::platform::fs {

// Called once for every entry: its path (root joined with the names below
// it) and what lstat() says about it, or the error of reading it.
using WalkVisitor = std::function<void(const std::filesystem::path& path, const Result<FileInfo>& info)>;

// Visits root and everything below it depth first: a directory before its
// entries, the entries of a directory in byte order of their names. A link
// is reported as itself and never entered. A directory that cannot be
// listed is reported with that error instead of its details, and its
// entries are skipped; the walk goes on with the next entry.
void walk(const std::filesystem::path& root, const WalkVisitor& visit);

}  // namespace orbilune::platform::fs
