#pragma once
// What the file functions share: an owned descriptor, whole reads and
// writes on one, and the write through a temporary file.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"
#include "pkg/platform/fs/file_info.h"

namespace orbilune::platform::fs {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and reports the close's own failure (0 or errno).
  int close();

 private:
  int fd_ = -1;
};

// The rest of fd's content; "read <p>: ..." names p when reading fails,
// EFBIG past maxBytes.
Result<std::string> readAll(int fd, const std::filesystem::path& p,
                            std::uintmax_t maxBytes = std::numeric_limits<std::uintmax_t>::max());

// 0 or the errno of the first failing write.
int writeAll(int fd, std::string_view data);

FileInfo infoOf(const struct stat& st);

// writeFileAtomic for name inside the directory dirFd (AT_FDCWD: name is
// a path): the temporary file and the move both happen in that directory.
// Errors name shown, the target as the caller knows it.
Result<void> writeAtomicAt(int dirFd, const std::string& name, const std::filesystem::path& shown,
                           std::string_view data, const AtomicWrite& how);

}  // namespace orbilune::platform::fs
