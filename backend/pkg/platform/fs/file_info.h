#pragma once
// The records file.h's functions take and give, apart from file.h so the
// descriptor helpers (fd.h) can name them too.

#include <chrono>
#include <cstdint>

namespace orbilune::platform::fs {

struct AtomicWrite {
  unsigned mode = 0644;  // of the new file, before the umask
  // false: the write fails with EEXIST (isExist()) when p already exists,
  // so of two concurrent writers the first one wins.
  bool replace = true;
};

struct FileInfo {
  bool isDirectory = false;
  std::uintmax_t size = 0;
  bool isSymlink = false;  // only lstat() reports a link itself
  unsigned mode = 0;       // the permission bits (07777)
  std::chrono::system_clock::time_point modTime{};  // the last change of the content
};

}  // namespace orbilune::platform::fs
