/*
 * Finds the running executable through procfs, keeps the program argument as a fallback value, and
 * bundles these with other process lookups as replaceable functions. The argument is the only
 * state held here, and its mutex lets threads set and read it concurrently. The bundle stores no
 * results: each call asks the process again.
 */
#include "pkg/platform/fs/executable.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "pkg/platform/env.h"
#include "pkg/platform/environment.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/os_error.h"

namespace orbilune::platform::fs {

Result<std::filesystem::path> executablePath() {
  constexpr const char* kSelf = "/proc/self/exe";
  std::string buf(256, '\0');
  for (;;) {
    // readlink adds no terminator and cuts a long target silently, so only the count tells: 255
    // bytes in the first buffer is complete, 256 means another try with 512.
    const ssize_t n = ::readlink(kSelf, buf.data(), buf.size());
    if (n < 0) return fail(osError("readlink", kSelf, errno));
    if (n == 0) return fail(osError("readlink", kSelf, ENOENT));
    // A full buffer may have cut the name short.
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return std::filesystem::path(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

namespace {

std::mutex programArgumentMu;  // guards programArgumentText
std::string programArgumentText;

}  // namespace

void setProgramArgument(std::string_view argv0) {
  std::lock_guard lock(programArgumentMu);
  programArgumentText = argv0;
}

std::string programArgument() {
  std::lock_guard lock(programArgumentMu);
  return programArgumentText;
}

Result<std::filesystem::path> executableDir() {
  auto p = executablePath();
  if (!p) return fail(p.error());
  return p->parent_path();
}

DirectorySources DirectorySources::process() {
  // The fs:: qualifier is needed because the plain name would find the struct's own field here.
  return {.executableDir = [] { return fs::executableDir(); },
          .programArgument = [] { return fs::programArgument(); },
          .workingDir = []() -> Result<std::filesystem::path> {
            std::error_code ec;
            auto cwd = std::filesystem::current_path(ec);
            if (ec) return fail(Error("getwd: " + ec.message()));
            return cwd;
          },
          .env = [](std::string_view name) { return lookupEnv(name); },
          .tempDir = [] { return processEnv()->tempDir(); },
          .exists = [](const std::string& path) { return stat(path).has_value(); }};
}

}  // namespace orbilune::platform::fs
