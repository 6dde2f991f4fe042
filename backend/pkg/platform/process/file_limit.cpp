/*
 * Lifts the process's soft descriptor limit to the hard one and keeps the earlier soft value in an
 * atomic, to be asked for later.
 */
#include "pkg/platform/process/file_limit.h"

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "pkg/platform/os_error.h"

namespace orbilune::platform::process {

namespace {
// 0: nothing to give back.
std::atomic<uint64_t> originalSoft{0};
}  // namespace

Result<FileLimit> raiseOpenFileLimit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return fail("getrlimit: " + errnoReason(errno));
  if (lim.rlim_cur < lim.rlim_max) {
    const rlim_t before = lim.rlim_cur;
    lim.rlim_cur = lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return fail("setrlimit: " + errnoReason(errno));
    uint64_t none = 0;
    // Stores only while the slot still holds 0, so the first raise wins: after going from 1024 to
    // 4096, a later raise cannot replace the 1024.
    originalSoft.compare_exchange_strong(none, static_cast<uint64_t>(before));
  }
  return FileLimit{static_cast<uint64_t>(lim.rlim_cur), static_cast<uint64_t>(lim.rlim_max)};
}

std::optional<uint64_t> originalOpenFileLimit() {
  const uint64_t v = originalSoft.load();
  if (v == 0) return std::nullopt;
  return v;
}

}  // namespace orbilune::platform::process
