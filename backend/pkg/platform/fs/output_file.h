#pragma once
// A file written piece by piece (an upload streamed to disk), and the
// removal of one file.

#include <filesystem>
#include <string>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform::fs {

class OutputFile {
 public:
  // Created for reading and writing, truncating a file of that name, with
  // mode before the umask; "open <p>: ..." when it cannot be.
  static Result<OutputFile> create(const std::filesystem::path& p, unsigned mode = 0666);
  ~OutputFile();
  OutputFile(OutputFile&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // "write <p>: ..." on the first failing write.
  Result<void> write(std::string_view bytes);
  // "close <p>: ..." when the close reports a failure (a delayed write error).
  Result<void> close();
  const std::filesystem::path& path() const { return path_; }

 private:
  OutputFile(int fd, std::filesystem::path p) : fd_(fd), path_(std::move(p)) {}
  int fd_;
  std::filesystem::path path_;
};

// Removes the file (never a directory); "remove <p>: ..." when it cannot,
// isNotExist() telling a file already gone.
Result<void> removeFile(const std::filesystem::path& p);

}  // namespace orbilune::platform::fs
