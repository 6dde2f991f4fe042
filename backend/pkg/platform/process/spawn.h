#pragma once
// POSIX plumbing shared by run() and spawnChild(); not part of the API.

#include <utility>

#include "pkg/platform/error.h"
#include "pkg/platform/process/process.h"

namespace orbilune::platform::process::detail {

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset();

 private:
  int fd_ = -1;
};

// A close-on-exec pipe: {read end, write end}.
Result<std::pair<Fd, Fd>> makePipe();

struct Spawned {
  int pid = -1;  // also the process group id
  Fd out;        // read end of the child's stdout
  Fd err;        // read end of the child's stderr; not set when combined into out
  // The reaper in the child's group, and the pipe it watches: while life is
  // open the reaper waits; once this process is gone it kills the group.
  int reaperPid = -1;
  Fd life;
};

// Starts cmd as the leader of a new process group, with a reaper in it that
// kills the group when this process ends.
Result<Spawned> spawnProcess(const Command& cmd);

// Ends the reaper without touching the group, and reaps it. Call it once the
// child is reaped (the reaper keeps the group id from reuse until then),
// and before life closes.
void stopReaper(int reaperPid);

void killGroup(int pid);
ExitStatus decodeWaitStatus(int status);

}  // namespace orbilune::platform::process::detail
