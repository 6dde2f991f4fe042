/*
 * Creates directories that only their owner can write to, and appends bytes to files without
 * following a link at the final path. O_NOFOLLOW covers just the last path component, so the
 * directory itself is checked separately, by ensurePrivateDir.
 */
#include "pkg/platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pkg/platform/os_error.h"

namespace orbilune::platform {

namespace {

Result<void> makeDir(const std::filesystem::path& dir, mode_t mode) {
  if (::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST) return {};
  return fail(osError("mkdir", dir.string(), errno));
}

}  // namespace

Result<void> ensurePrivateDir(const std::filesystem::path& dir) {
  std::filesystem::path part;
  const std::filesystem::path parent = dir.parent_path();
  for (const auto& name : parent) {
    part /= name;
    if (name == part.root_path() || name.empty()) continue;
    if (auto made = makeDir(part, 0755); !made) return made;
  }
  // An existing entry of any kind passes makeDir through EEXIST, even a file or a link, so the
  // checks below decide. lstat looks at a link itself, where stat would report its target.
  if (auto made = makeDir(dir, 0700); !made) return made;

  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0) return fail(osError("lstat", dir.string(), errno));
  if (!S_ISDIR(st.st_mode)) return fail(Error("lstat " + dir.string() + ": not a directory"));
  if (st.st_uid != ::geteuid()) return fail(Error("lstat " + dir.string() + ": owned by another user"));
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return fail(Error("lstat " + dir.string() + ": writable by group or others"));
  }
  return {};
}

Result<void> appendFileNoFollow(const std::filesystem::path& file, std::string_view data, unsigned mode) {
  int fd = -1;
  do {
    fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(Error::typed(FileNotOpened{}, osError("open", file.string(), errno).message()));

  Result<void> outcome;
  // A write may take fewer bytes than asked, so the loop goes on with the rest. After an error the
  // bytes already written stay in the file. Empty data still creates the file.
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      outcome = fail(osError("write", file.string(), errno));
      break;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  ::close(fd);
  return outcome;
}

}  // namespace orbilune::platform
