#pragma once
// A long-lived child whose output is delivered line by line while it runs.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/process/process.h"

namespace orbilune::platform::process {

// Called on a reader thread with each line, without its "\n". The stdout and
// stderr handlers run on different threads.
using LineHandler = std::function<void(std::string_view line)>;

class Child {
 public:
  Child();
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  // SIGKILLs the process group when the child is still running, then reaps.
  ~Child();

  int pid() const;
  // Sends sig to the child (not its group).
  Result<void> signal(int sig) const;
  // Waits for the exit and for the last output lines.
  ExitStatus wait();
  // nullopt when the child is still running after timeout.
  std::optional<ExitStatus> waitFor(Clock::duration timeout);

 private:
  struct State;
  friend Result<Child> spawnChild(const Context&, const Command&, LineHandler, LineHandler);
  void finish();
  std::shared_ptr<State> state_;
};

// Starts cmd (its caps are unused: output is streamed). When ctx ends, the
// process group is SIGKILLed.
Result<Child> spawnChild(const Context& ctx, const Command& cmd, LineHandler onStdout,
                         LineHandler onStderr);

}  // namespace orbilune::platform::process
