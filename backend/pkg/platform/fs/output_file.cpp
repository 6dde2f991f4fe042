/*
 * Wraps one POSIX descriptor: create() opens it, write() passes pieces to writeAll(), and close()
 * or the destructor gives it back, with errno values turned into errors naming the path.
 */
#include "pkg/platform/fs/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "pkg/platform/fs/fd.h"
#include "pkg/platform/os_error.h"

namespace orbilune::platform::fs {

Result<OutputFile> OutputFile::create(const std::filesystem::path& p, unsigned mode) {
  const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(osError("open", p.string(), errno));
  return OutputFile(fd, p);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> OutputFile::write(std::string_view bytes) {
  if (const int err = writeAll(fd_, bytes); err != 0) return fail(osError("write", path_.string(), err));
  return {};
}

Result<void> OutputFile::close() {
  if (fd_ < 0) return {};
  const int rc = ::close(fd_);
  // Cleared even when the close failed, so that neither a second close() nor the destructor closes
  // a number the system may have handed out again.
  fd_ = -1;
  if (const int err = rc == 0 ? 0 : errno; err != 0) return fail(osError("close", path_.string(), err));
  return {};
}

Result<void> removeFile(const std::filesystem::path& p) {
  if (::unlink(p.c_str()) != 0) return fail(osError("remove", p.string(), errno));
  return {};
}

}  // namespace orbilune::platform::fs
