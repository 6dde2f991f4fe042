#include "pkg/platform/fs/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "pkg/platform/os_error.h"
#include "pkg/platform/text.h"

namespace orbilune::platform::fs {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

int UniqueFd::close() {
  const int rc = ::close(release());
  return rc == 0 ? 0 : errno;
}

Result<std::string> readAll(int fd, const std::filesystem::path& p, std::uintmax_t maxBytes) {
  // Reading straight into the result, sized from the file, keeps secrets
  // (a key file) to one buffer; files of unknown size (procfs) grow it.
  struct stat st {};
  std::size_t size = 4096;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size = static_cast<std::size_t>(st.st_size) + 1;
  }
  // One byte past the cap tells a file that is (or grew) larger.
  const std::size_t room = static_cast<std::size_t>(std::min<std::uintmax_t>(maxBytes, SIZE_MAX - 1)) + 1;
  std::string out(std::min(size, room), '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (out.size() == room) return fail(osError("read", p.string(), EFBIG));
      out.resize(out.size() > room / 2 ? room : out.size() * 2);
    }
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(osError("read", p.string(), errno));
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return out;
}

int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

FileInfo infoOf(const struct stat& st) {
  using namespace std::chrono;
  const auto modTime = system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
  return FileInfo{S_ISDIR(st.st_mode), static_cast<std::uintmax_t>(st.st_size), S_ISLNK(st.st_mode),
                  static_cast<unsigned>(st.st_mode & 07777), modTime};
}

namespace {

// Makes a finished rename survive a crash; a directory that cannot be
// synced (some file systems refuse) changes nothing for the caller.
void syncDirectory(int dirFd, const std::string& name) {
  int fd = -1;
  if (dirFd == AT_FDCWD) {
    const std::filesystem::path parent = std::filesystem::path(name).parent_path();
    fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else {
    fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<void> writeAtomicAt(int dirFd, const std::string& name, const std::filesystem::path& shown,
                           std::string_view data, const AtomicWrite& how) {
  const std::string suffix = ".tmp-" + randomAlnum(8);
  const std::string tmp = name + suffix;
  const std::string tmpShown = shown.string() + suffix;
  // O_EXCL refuses whatever is there already, a link included.
  UniqueFd fd(::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, how.mode));
  if (!fd.valid()) return fail(osError("create", tmpShown, errno));
  int err = writeAll(fd.get(), data);
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (const int closeErr = fd.close(); err == 0) err = closeErr;
  if (err != 0) {
    ::unlinkat(dirFd, tmp.c_str(), 0);
    return fail(osError("write", tmpShown, err));
  }
  // link() refuses an existing target where rename() would replace it.
  const bool moved = how.replace ? ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) == 0
                                 : ::linkat(dirFd, tmp.c_str(), dirFd, name.c_str(), 0) == 0;
  const int moveErr = errno;
  if (!how.replace || !moved) ::unlinkat(dirFd, tmp.c_str(), 0);
  if (!moved) return fail(osError(how.replace ? "rename" : "link", shown.string(), moveErr));
  syncDirectory(dirFd, name);
  return {};
}

}  // namespace orbilune::platform::fs
