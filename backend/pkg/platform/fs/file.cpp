#include "pkg/platform/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pkg/platform/fs/fd.h"

namespace orbilune::platform::fs {

Result<std::string> readFile(const std::filesystem::path& p) {
  UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail(osError("open", p.string(), errno));
  return readAll(fd.get(), p);
}

Result<void> writeFileAtomic(const std::filesystem::path& p, std::string_view data, const AtomicWrite& how) {
  return writeAtomicAt(AT_FDCWD, p.string(), p, data, how);
}

Result<FileInfo> stat(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return fail(osError("stat", p.string(), errno));
  return infoOf(st);
}

Result<FileInfo> lstat(const std::filesystem::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return fail(osError("lstat", p.string(), errno));
  return infoOf(st);
}

}  // namespace orbilune::platform::fs
