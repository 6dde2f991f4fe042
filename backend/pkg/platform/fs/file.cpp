/*
 * Reads, writes and queries files by path, leaving the descriptor loops and the temporary-file
 * steps to the shared helpers. UniqueFd closes the descriptor on every return path.
 */
#include "pkg/platform/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "pkg/platform/fs/fd.h"

namespace orbilune::platform::fs {

Result<std::string> readFile(const std::filesystem::path& p) {
  UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail(osError("open", p.string(), errno));
  return readAll(fd.get(), p);
}

Result<std::string> readRegularFile(const std::filesystem::path& p, std::uintmax_t maxBytes) {
  // O_NOCTTY keeps a terminal opened by this name from becoming the process's controlling
  // terminal.
  UniqueFd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return fail(osError("open", p.string(), errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(osError("stat", p.string(), errno));
  if (!S_ISREG(st.st_mode)) return fail("read " + p.string() + ": not a regular file");
  // With maxBytes 10, a size of 10 passes and 11 fails before any read; readAll gets the same cap
  // to catch later growth.
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    return fail(osError("read", p.string(), EFBIG));
  }
  return readAll(fd.get(), p, maxBytes);
}

Result<void> writeFileAtomic(const std::filesystem::path& p, std::string_view data, const AtomicWrite& how) {
  // The temporary name is p plus a suffix, so both share a directory and the move stays within it.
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
