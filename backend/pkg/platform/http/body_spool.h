#pragma once
// A request body kept in an unnamed temporary file as it arrives, for the
// routes whose bodies are too large to hold in memory (Route::spoolBody).
// The file has no name from the start where the system allows it, and is
// gone once the spool is destroyed, so nothing is left behind even when the
// process dies.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "pkg/platform/error.h"

namespace orbilune::platform::http {

class BodySpool {
 public:
  // An unnamed file in dir; an empty dir means the system's temporary directory.
  static Result<std::unique_ptr<BodySpool>> open(const std::filesystem::path& dir);
  ~BodySpool();
  BodySpool(const BodySpool&) = delete;
  BodySpool& operator=(const BodySpool&) = delete;

  Result<void> append(std::string_view bytes);
  std::uint64_t size() const { return size_; }
  // Up to n bytes from offset; 0 at the end.
  Result<std::size_t> readAt(std::uint64_t offset, char* out, std::size_t n) const;

 private:
  explicit BodySpool(int fd) : fd_(fd) {}
  int fd_;
  std::uint64_t size_ = 0;
};

}  // namespace orbilune::platform::http
