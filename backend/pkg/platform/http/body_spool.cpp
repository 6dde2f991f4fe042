/*
 * Keeps a request body in a temporary file that has no lasting name, written at the end and read
 * back from any offset. size_ is both the next write position and the limit for reads, and
 * positioned I/O leaves the descriptor's own offset out of it, so reading does not disturb a later
 * append.
 */
#include "pkg/platform/http/body_spool.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace orbilune::platform::http {

namespace {

Error spoolError(std::string_view op, int err) {
  return Error(std::string("request body spool: ") + std::string(op) + ": " +
               std::system_category().message(err));
}

std::filesystem::path spoolDirectory(const std::filesystem::path& dir) {
  if (!dir.empty()) return dir;
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : tmp;
}

}  // namespace

Result<std::unique_ptr<BodySpool>> BodySpool::open(const std::filesystem::path& dir) {
  const std::filesystem::path where = spoolDirectory(dir);
  int fd = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Just the errors that can mean O_TMPFILE is unsupported lead to the fallback; others, such as a
  // missing directory, are reported below.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No unnamed files on this file system: a named one, removed at once.
    std::string name = (where / "orbilune-body-XXXXXX").string();
    // mkostemp writes the chosen name over the X's, so unlink removes the file just made. The open
    // descriptor keeps the data alive until it is closed.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return fail(spoolError("open " + where.string(), errno));
  return std::unique_ptr<BodySpool>(new BodySpool(fd));
}

BodySpool::~BodySpool() { ::close(fd_); }

Result<void> BodySpool::append(std::string_view bytes) {
  while (!bytes.empty()) {
    // pwrite may take fewer bytes than offered, so the loop goes on with the rest. After a
    // failure, size_ still counts what earlier rounds wrote.
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(spoolError("write", errno));
    }
    size_ += static_cast<std::uint64_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<std::size_t> BodySpool::readAt(std::uint64_t offset, char* out, std::size_t n) const {
  // Checked first so that size_ - offset below cannot wrap. With size 10 and offset 8, a request
  // for 5 bytes is cut to 2.
  if (offset >= size_) return std::size_t{0};
  if (n > size_ - offset) n = static_cast<std::size_t>(size_ - offset);
  for (;;) {
    const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(spoolError("read", errno));
  }
}

}  // namespace orbilune::platform::http
