/*
 * Creates, lists and removes directories, turning both errno and std::filesystem's error codes
 * into Results that name the operation and the path. The functions share no state; each works only
 * from the path it is given. makeDirs goes from the top of the path down and lets mkdir's own
 * answer decide for each part, so a directory that another process makes meanwhile is accepted.
 */
#include "pkg/platform/fs/directory.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "pkg/platform/fs/file.h"

namespace orbilune::platform::fs {

Result<void> makeDirs(const std::filesystem::path& dir, unsigned leafMode, unsigned parentMode) {
  if (auto st = fs::stat(dir); st && st->isDirectory) return {};
  const auto leaf = dir.lexically_normal();
  std::filesystem::path part;
  for (const auto& name : leaf) {
    part /= name;
    if (name.empty() || part == part.root_path()) continue;
    // A trailing slash leaves an empty last name: a/b/ yields a, b and an empty name, which is
    // skipped above. The leaf is therefore made at b, where part / "" equals leaf and selects
    // leafMode.
    const bool last = part == leaf || (part / "") == leaf;
    if (::mkdir(part.c_str(), last ? leafMode : parentMode) == 0) continue;
    const int err = errno;
    if (err != EEXIST) return fail(osError("mkdir", part.string(), err));
    // Something of that name is there already; it must be a directory.
    auto st = fs::stat(part);
    if (!st) return fail(st.error());
    if (!st->isDirectory) return fail(osError("mkdir", part.string(), ENOTDIR));
  }
  return {};
}

Result<std::vector<DirEntry>> readDir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  // A file opens as well as a directory does; reading its entries is what fails.
  if (ec) return fail(osError(ec.value() == ENOTDIR ? "readdirent" : "open", dir.string(), ec.value()));
  std::vector<DirEntry> entries;
  // A failed increment makes the iterator equal to the end, so ec has to be checked after the
  // loop; otherwise a partial listing would pass as complete.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code typeEc;
    const bool isDir = it->symlink_status(typeEc).type() == std::filesystem::file_type::directory;
    entries.push_back({it->path().filename().string(), isDir});
  }
  if (ec) return fail(osError("readdirent", dir.string(), ec.value()));
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

Result<std::filesystem::path> makeUniqueDir(const std::filesystem::path& parent, std::string_view prefix) {
  const std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  std::string name = pattern;  // mkdtemp fills in the X's
  if (::mkdtemp(name.data()) == nullptr) return fail(osError("mkdir", pattern, errno));
  return std::filesystem::path(name);
}

Result<void> removeAll(const std::filesystem::path& p) {
  std::error_code ec;
  // Links are removed themselves; what they point to stays.
  std::filesystem::remove_all(p, ec);
  if (ec) return fail(osError("unlinkat", p.string(), ec.value()));
  return {};
}

}  // namespace orbilune::platform::fs
