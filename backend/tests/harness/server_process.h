#pragma once
// Runs the real orbilune-server from a TempServerDir with a controlled
// environment, captures its output line by line and parses its JSON log.
// The server runs under orbilune-test-launcher: it ends when the test
// process ends, however that ends.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/process/child.h"
#include "tests/harness/bounded_wait.h"
#include "tests/harness/http_probe.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {

// One stdout line; fields are in the order written, strings without their
// quotes and other values as JSON text.
struct LogLine {
  std::string raw;
  bool json = false;
  std::vector<std::pair<std::string, std::string>> fields;
  std::optional<std::string> field(std::string_view key) const;
  std::string level() const { return field("level").value_or(""); }
  std::string message() const { return field("message").value_or(""); }
};

LogLine parseLogLine(std::string_view raw);

struct ServerOptions {
  std::vector<std::string> args;              // after the binary path
  std::map<std::string, std::string> env;     // added to, or replacing, the base environment
  std::filesystem::path cwd;                  // empty: the temp root
  std::filesystem::path binary;               // empty: the one in cfg/
};

// Points one of the server's outside endpoints at url (a fake's base URL)
// through its ORBILUNE_ENDPOINT_<NAME> variable.
void useEndpoint(ServerOptions& options, platform::Endpoint endpoint, std::string url);
// Points every outside endpoint at url (a DeadEndPort's), so no call of the
// server leaves the machine.
void useEveryEndpoint(ServerOptions& options, const std::string& url);

// PATH, HOME=<t>, XDG_CONFIG_HOME=<t>/xdg and TMPDIR=<t>/tmp (made here);
// nothing else is inherited.
std::map<std::string, std::string> baseEnvironment(const TempServerDir& dir);

class ServerProcess {
 public:
  explicit ServerProcess(TempServerDir& dir, ServerOptions options = {});
  // Kills the server if it still runs; prints its output when the test failed.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts the server and waits (up to kEventLimit) until GET / gets any HTTP answer from
  // it. On a port clash it moves to another port and tries again.
  ::testing::AssertionResult start();
  // Starts the server without waiting, for runs that are meant to fail.
  ::testing::AssertionResult launch();

  // Sends sig and waits for the exit: the exit code, 128 + the signal when a
  // signal ended it, or -1 when it was still running after the limit (it is
  // then killed).
  int stop(int sig = SIGINT, std::chrono::milliseconds limit = kEventLimit);
  // As stop, without sending anything.
  int waitExit(std::chrono::milliseconds limit = kEventLimit);
  bool running();
  int pid() const { return child_.pid(); }

  // The first log line (so far or within timeout) whose "message" is message.
  std::optional<LogLine> waitForMessage(std::string_view message,
                                        std::chrono::milliseconds timeout = kEventLimit) const;
  std::vector<LogLine> logLines() const;
  std::vector<std::string> stdoutLines() const;
  std::vector<std::string> stderrLines() const;
  std::string stderrText() const;  // the lines joined with "\n"

  // The options of the next start (a stopped server may be given others).
  ServerOptions& options() { return options_; }
  const ServerOptions& options() const { return options_; }

  uint16_t port() const { return dir_.port(); }
  std::string baseUrl() const { return dir_.baseUrl(); }
  HttpProbe probe() const { return HttpProbe(baseUrl()); }

 private:
  ::testing::AssertionResult spawnOnce();
  std::string outputTail() const;

  TempServerDir& dir_;
  ServerOptions options_;
  std::optional<int> exitCode_;

  mutable std::mutex outputMu_;  // guards stdout_, stderr_ (written by the reader threads)
  mutable std::condition_variable outputGrew_;
  std::vector<LogLine> stdout_;
  std::vector<std::string> stderr_;

  // Last: its reader threads write the members above until it is gone.
  platform::process::Child child_;
};

}  // namespace orbilune::testing
