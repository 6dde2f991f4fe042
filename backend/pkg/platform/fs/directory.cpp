#include "pkg/platform/fs/directory.h"

#include <sys/stat.h>

#include <cerrno>

#include "pkg/platform/fs/file.h"

namespace orbilune::platform::fs {

Result<void> makeDirs(const std::filesystem::path& dir, unsigned leafMode) {
  if (auto st = fs::stat(dir); st && st->isDirectory) return {};
  const auto leaf = dir.lexically_normal();
  std::filesystem::path part;
  for (const auto& name : leaf) {
    part /= name;
    if (name.empty() || part == part.root_path()) continue;
    const bool last = part == leaf || (part / "") == leaf;
    if (::mkdir(part.c_str(), last ? leafMode : 0777) == 0) continue;
    const int err = errno;
    if (err != EEXIST) return fail(osError("mkdir", part.string(), err));
    // Something of that name is there already; it must be a directory.
    auto st = fs::stat(part);
    if (!st) return fail(st.error());
    if (!st->isDirectory) return fail(osError("mkdir", part.string(), ENOTDIR));
  }
  return {};
}

}  // namespace orbilune::platform::fs
