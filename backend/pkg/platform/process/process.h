#pragma once
// Runs child processes: argv only (no shell unless asked for), an explicit
// environment, stdin from the null device, and stdout/stderr captured
// separately or, when asked, interleaved in one capture. Every child starts
// in its own process group so that ending the Context kills whatever it
// started too, and with a reaper in that group that kills it when this
// process dies, however it dies.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::process {

struct Command {
  std::vector<std::string> argv;  // argv[0] without a slash is looked up in this process's PATH
  std::string cwd;                // empty: this process's working directory
  // The child's whole environment; nothing is inherited unless listed here.
  std::map<std::string, std::string> env;
  bool stdinNull = true;  // false: the child shares this process's stdin
  // stderr goes into stdout's pipe, so stdoutText (and stdoutCap) holds both
  // streams in the order the child wrote them, as a console shows them, and
  // stderrText stays empty. spawnChild hands every line to onStdout.
  bool combineOutput = false;
  std::size_t stdoutCap = 1 << 20;
  std::size_t stderrCap = 1 << 20;
};

struct ExitStatus {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
};

struct Outcome {
  int exitCode = -1;  // -1 when the child was ended by a signal
  int signal = 0;     // the ending signal, or 0
  std::string stdoutText;
  std::string stderrText;
  bool stdoutTruncated = false;  // output past the cap was read and dropped
  bool stderrTruncated = false;
  bool timedOut = false;   // the Context's deadline passed; the group was killed
  bool cancelled = false;  // the Context was cancelled; the group was killed
};

// Runs cmd to its end, or until ctx ends (then SIGKILLs the process group and
// reaps). Errors are only for a child that could not be started.
Result<Outcome> run(const Context& ctx, const Command& cmd);

// This process's id.
int currentProcessId();

// The platform's command interpreter for one command line: "/bin/sh -c <line>".
std::vector<std::string> interpreterArgv(std::string_view line);

// run() with argv replaced by interpreterArgv(line).
Result<Outcome> runInterpreter(const Context& ctx, std::string_view line, Command options = {});

// What a part starts its children through: it is handed one, the program
// the real one (systemRunner) and a test one that records or answers
// itself.
class Runner {
 public:
  virtual ~Runner() = default;
  // As run() above.
  virtual Result<Outcome> run(const Context& ctx, const Command& cmd) const = 0;
};

// The one that starts real children, with run() above.
std::shared_ptr<const Runner> systemRunner();

}  // namespace orbilune::platform::process
