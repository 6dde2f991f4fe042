#include "pkg/platform/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pkg/platform/text.h"

namespace orbilune::platform::fs {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the close's own failure (0 or errno).
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// 0 or the errno of the first failing write.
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

// Makes a finished rename survive a crash; a directory that cannot be
// synced (some file systems refuse) changes nothing for the caller.
void syncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<std::string> readFile(const std::filesystem::path& p) {
  Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(osError("open", p.string(), errno));
  // Reading straight into the result, sized from the file, keeps secrets
  // (a key file) to one buffer; files of unknown size (procfs) grow it.
  struct stat st {};
  std::size_t size = 4096;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size = static_cast<std::size_t>(st.st_size) + 1;
  }
  std::string out(size, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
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
  auto tmp = p;
  tmp += ".tmp-" + randomAlnum(8);
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, how.mode));
  if (fd.get() < 0) return fail(osError("create", tmp.string(), errno));
  int err = writeAll(fd.get(), data);
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (const int closeErr = fd.close(); err == 0) err = closeErr;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return fail(osError("write", tmp.string(), err));
  }
  // link() refuses an existing target where rename() would replace it.
  const bool moved = how.replace ? ::rename(tmp.c_str(), p.c_str()) == 0 : ::link(tmp.c_str(), p.c_str()) == 0;
  const int moveErr = errno;
  if (!how.replace || !moved) ::unlink(tmp.c_str());
  if (!moved) return fail(osError(how.replace ? "rename" : "link", p.string(), moveErr));
  syncDirectory(p.parent_path());
  return {};
}

namespace {

FileInfo infoOf(const struct stat& st) {
  using namespace std::chrono;
  const auto modTime = system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
  return FileInfo{S_ISDIR(st.st_mode), static_cast<std::uintmax_t>(st.st_size), S_ISLNK(st.st_mode),
                  static_cast<unsigned>(st.st_mode & 07777), modTime};
}

}  // namespace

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
