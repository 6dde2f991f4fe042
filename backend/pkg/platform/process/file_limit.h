#pragma once
// The open-file limit. A server that holds many connections raises its soft
// limit to the hard one at start; the children it runs get the soft limit it
// started with, since some programs size tables by it or close every
// descriptor up to it.

#include <cstdint>
#include <optional>

#include "pkg/platform/error.h"

namespace orbilune::platform::process {

struct FileLimit {
  uint64_t soft = 0;
  uint64_t hard = 0;
};

// Raises the soft limit to the hard one and remembers the soft limit from
// before, once, for children. Returns the limits now in force.
Result<FileLimit> raiseOpenFileLimit();

// The soft limit from before raiseOpenFileLimit() raised it; none when it
// did not run or changed nothing.
std::optional<uint64_t> originalOpenFileLimit();

}  // namespace orbilune::platform::process
