#include "pkg/platform/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  UniqueFd fd(::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return fail(osError("open", p.string(), errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(osError("stat", p.string(), errno));
  if (!S_ISREG(st.st_mode)) return fail("read " + p.string() + ": not a regular file");
  const auto tooLarge = [&p] { return fail(osError("read", p.string(), EFBIG)); };
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes) return tooLarge();
  // One byte past the cap tells a file that grew since fstat.
  const std::size_t room = static_cast<std::size_t>(std::min<std::uintmax_t>(maxBytes, SIZE_MAX - 1)) + 1;
  std::string out(std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, room), '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (out.size() == room) return tooLarge();
      out.resize(std::min(out.size() * 2, room));
    }
    const ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(osError("read", p.string(), errno));
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return out;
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
