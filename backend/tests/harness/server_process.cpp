/*
 * Spawns the server through a launcher, collects its output and works out whether it is ready,
 * clashing over its port or gone. start() repeats spawnOnce() and polls over HTTP until an answer
 * comes from a socket the child itself holds; after a clash it moves the directory to another
 * port. The output callbacks append lines under outputMu_ and signal outputGrew_, which
 * waitForMessage() sleeps on, while the other readers copy the buffers under the same mutex. The
 * first exit status seen is kept in exitCode_ and answers later calls until the next spawn resets
 * it.
 */
#include "tests/harness/server_process.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

namespace orbilune::testing {

namespace fs = std::filesystem;
namespace process = platform::process;
using namespace std::chrono_literals;

namespace {

// A start takes seconds on a loaded machine; the limit only names a server
// that never answers.
constexpr std::chrono::milliseconds kReadyLimit = kEventLimit;
// Only port clashes use up attempts; a failed spawn, an early exit or a timeout ends start() at
// once.
constexpr int kStartAttempts = 5;

// Whether the listening socket on 127.0.0.1:port belongs to pid. Another
// test's server on a reused port would answer GET / just as well.
bool listensOn(int pid, uint16_t port) {
  // Both tables feed one set, because a server may listen on an IPv6 socket that also accepts IPv4
  // connections.
  std::set<std::string> inodes;
  bool readable = false;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    if (!in) continue;
    readable = true;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string sl, local, remote, state, skip, inode;
      f >> sl >> local >> remote >> state;
      for (int i = 0; i < 5; ++i) f >> skip;  // tx/rx, tr/when, retrnsmt, uid, timeout
      f >> inode;
      const auto colon = local.rfind(':');
      // State 0A is LISTEN. The port is the hexadecimal part after the last colon, so a local
      // field ending in ":1F90" means 8080.
      if (state != "0A" || colon == std::string::npos) continue;
      if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) inodes.insert("socket:[" + inode + "]");
    }
  }
  if (!readable) return true;  // no way to tell; trust the answer
  const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  // When the fd directory cannot be opened, ec makes the iterator an end iterator, so the loop is
  // skipped and the result is false.
  for (const auto& entry : fs::directory_iterator(fdDir, ec)) {
    std::error_code linkEc;
    const auto target = fs::read_symlink(entry.path(), linkEc);
    // A descriptor can close between the listing and the readlink; such an entry is skipped.
    // Socket links read "socket:[inode]", the form the set was built in.
    if (!linkEc && inodes.count(target.string())) return true;
  }
  return false;
}

}  // namespace

// Scans in written order and returns the first match. nullopt means the key is absent, while a key
// written with an empty string gives "".
std::optional<std::string> LogLine::field(std::string_view key) const {
  for (const auto& [k, v] : fields) {
    if (k == key) return v;
  }
  return std::nullopt;
}

LogLine parseLogLine(std::string_view raw) {
  LogLine line;
  line.raw = std::string(raw);
  // The false turns parse exceptions off: bad input comes back as a discarded value, and the line
  // keeps only raw, with json false.
  auto j = nlohmann::ordered_json::parse(raw, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return line;
  line.json = true;
  for (const auto& [k, v] : j.items()) {
    // dump() would put quotes around a string, so strings are taken directly.
    // {"message":"up","status":200} yields "up" and "200".
    line.fields.emplace_back(k, v.is_string() ? v.get<std::string>() : v.dump());
  }
  return line;
}

void useEndpoint(ServerOptions& options, platform::Endpoint endpoint, std::string url) {
  options.env[platform::endpointVariable(endpoint)] = std::move(url);
}

// Overwrites what an earlier useEndpoint() set, so call this first and then point single endpoints
// at their fakes.
void useEveryEndpoint(ServerOptions& options, const std::string& url) {
  for (const platform::EndpointInfo& e : platform::endpointTable()) useEndpoint(options, e.id, url);
}

std::map<std::string, std::string> baseEnvironment(const TempServerDir& dir) {
  const char* path = std::getenv("PATH");
  std::map<std::string, std::string> env = {
      {"PATH", path && *path ? path : "/usr/local/bin:/usr/bin:/bin"},
      {"HOME", dir.root().string()},
      {"XDG_CONFIG_HOME", dir.xdgDir().string()},
      // The server's default roots (workspace, files, logs, sandboxes) fall
      // back to the temporary directory: keep them in the test's own tree.
      {"TMPDIR", (dir.root() / "tmp").string()},
  };
  std::error_code ec;
  std::filesystem::create_directories(dir.root() / "tmp", ec);
  // Local times in the server's output should match the test's own.
  if (const char* tz = std::getenv("TZ")) env["TZ"] = tz;
  return env;
}

ServerProcess::ServerProcess(TempServerDir& dir, ServerOptions options)
    : dir_(dir), options_(std::move(options)) {}

ServerProcess::~ServerProcess() {
  child_ = process::Child();  // kills and joins the readers before the buffers go
  if (::testing::Test::HasFailure()) std::cerr << "--- orbilune-server output ---\n" << outputTail();
}

::testing::AssertionResult ServerProcess::spawnOnce() {
  // Ends a server left from an earlier start and joins its readers before the buffers are cleared,
  // so no late line of the old run lands in the new output.
  child_ = process::Child();
  exitCode_.reset();
  {
    std::lock_guard lk(outputMu_);
    stdout_.clear();
    stderr_.clear();
  }
  process::Command cmd;
  // The launcher becomes the server, keeping the pid, and sees to it that
  // the server ends with this process.
  cmd.argv.push_back(ORBILUNE_TEST_LAUNCHER);
  cmd.argv.push_back((options_.binary.empty() ? dir_.binary() : options_.binary).string());
  cmd.argv.insert(cmd.argv.end(), options_.args.begin(), options_.args.end());
  cmd.cwd = (options_.cwd.empty() ? dir_.root() : options_.cwd).string();
  cmd.env = baseEnvironment(dir_);
  // Applied after the base environment so that a test's own value wins for the same name.
  for (const auto& [k, v] : options_.env) cmd.env[k] = v;

  auto child = process::spawnChild(
      platform::Context::Background(), cmd,
      [this](std::string_view line) {
        {
          // The lock is released before the notify, so a woken waiter does not find the mutex
          // still held by this thread.
          std::lock_guard lk(outputMu_);
          stdout_.push_back(parseLogLine(line));
        }
        outputGrew_.notify_all();
      },
      [this](std::string_view line) {
        {
          std::lock_guard lk(outputMu_);
          stderr_.emplace_back(line);
        }
        outputGrew_.notify_all();
      });
  if (!child) return ::testing::AssertionFailure() << "cannot start the server: " << child.error().message();
  child_ = std::move(*child);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ServerProcess::launch() { return spawnOnce(); }

::testing::AssertionResult ServerProcess::start() {
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (auto r = spawnOnce(); !r) return r;
    // Each attempt gets the full limit again.
    const auto limit = std::chrono::steady_clock::now() + kReadyLimit;
    // Built anew for each attempt, because baseUrl() changes once pickNewPort() has run.
    const HttpProbe probe(baseUrl(), 1s);
    bool clash = false;
    while (!clash) {
      // On an exit, running() also fills exitCode_, which the failure message dereferences.
      if (!running()) {
        return ::testing::AssertionFailure() << "the server ended with " << *exitCode_
                                             << " before answering\n" << outputTail();
      }
      // The listener logs "server stopped" at once when the port is taken.
      if (waitForMessage("server stopped", 0ms)) {
        clash = true;
        break;
      }
      // Status 0 stands for no answer here; any other status, an error page's 404 included, shows
      // that something is serving.
      if (probe.get("/").status != 0) {
        // An answer from a socket the child does not hold comes from another process on the same
        // port, and is handled as a clash.
        if (listensOn(pid(), port())) return ::testing::AssertionSuccess();
        clash = true;
        break;
      }
      if (std::chrono::steady_clock::now() > limit) {
        return ::testing::AssertionFailure() << "no HTTP answer on " << baseUrl() << " within "
                                             << kReadyLimit.count() << " ms\n"
                                             << outputTail();
      }
      std::this_thread::sleep_for(20ms);
    }
    // With a raw or removed config pickNewPort() does nothing, so another attempt would only meet
    // the same port.
    if (!dir_.ownsPort()) {
      return ::testing::AssertionFailure() << "port " << port() << " is taken and config.yaml is fixed\n"
                                           << outputTail();
    }
    // The clashing server is ended before config.yaml is rewritten; the next spawnOnce() then
    // starts with the new port in place.
    child_ = process::Child();
    dir_.pickNewPort();
  }
  return ::testing::AssertionFailure() << "every port tried was taken\n" << outputTail();
}

int ServerProcess::stop(int sig, std::chrono::milliseconds limit) {
  // A server that has already ended is not signalled; its stored code is returned, or -1 when none
  // was ever started.
  if (!running()) return exitCode_.value_or(-1);
  (void)child_.signal(sig);
  return waitExit(limit);
}

int ServerProcess::waitExit(std::chrono::milliseconds limit) {
  if (exitCode_) return *exitCode_;
  if (child_.pid() < 0) return -1;
  auto st = child_.waitFor(limit);
  if (!st) {
    (void)child_.signal(SIGKILL);
    // Reaps the killed child without a limit. The stored -1 marks the timeout, so later calls
    // return it too, not the 137 that SIGKILL would otherwise give.
    child_.wait();
    exitCode_ = -1;
    return -1;
  }
  // Follows the shell's convention: an end by SIGTERM (15) gives 143, a normal exit gives its own
  // code.
  exitCode_ = st->signal != 0 ? 128 + st->signal : st->exitCode;
  return *exitCode_;
}

bool ServerProcess::running() {
  if (exitCode_) return false;
  if (child_.pid() < 0) return false;
  // A zero wait only polls. The status is stored here because the exit code is read from exitCode_
  // afterwards.
  if (auto st = child_.waitFor(0ms)) {
    exitCode_ = st->signal != 0 ? 128 + st->signal : st->exitCode;
    return false;
  }
  return true;
}

std::optional<LogLine> ServerProcess::waitForMessage(std::string_view message,
                                                     std::chrono::milliseconds timeout) const {
  std::unique_lock lk(outputMu_);
  std::optional<LogLine> found;
  // The predicate runs with the mutex held and is checked before any sleep, so a timeout of 0ms
  // still looks once through the lines already there. Each check scans from the first line, so a
  // message logged long ago matches as well.
  outputGrew_.wait_for(lk, timeout, [&] {
    for (const auto& l : stdout_) {
      if (l.json && l.message() == message) {
        // Copied under the lock, as the reader thread may reallocate stdout_ once it is released.
        found = l;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<LogLine> ServerProcess::logLines() const {
  std::lock_guard lk(outputMu_);
  return stdout_;
}

std::vector<std::string> ServerProcess::stdoutLines() const {
  std::lock_guard lk(outputMu_);
  std::vector<std::string> out;
  out.reserve(stdout_.size());
  for (const auto& l : stdout_) out.push_back(l.raw);
  return out;
}

std::vector<std::string> ServerProcess::stderrLines() const {
  std::lock_guard lk(outputMu_);
  return stderr_;
}

std::string ServerProcess::stderrText() const {
  std::string out;
  // stderrLines() takes outputMu_ itself, and the mutex is not recursive, so this method must not
  // hold it.
  for (const auto& l : stderrLines()) {
    if (!out.empty()) out += "\n";
    out += l;
  }
  return out;
}

std::string ServerProcess::outputTail() const {
  constexpr std::size_t kLines = 40;
  std::ostringstream out;
  // Callers must not hold outputMu_ when they ask for the tail.
  std::lock_guard lk(outputMu_);
  out << "stdout:\n";
  // Starts at the last kLines entries: 100 lines start at index 60. The comparison comes first
  // because the unsigned subtraction would wrap for shorter output.
  for (std::size_t i = stdout_.size() > kLines ? stdout_.size() - kLines : 0; i < stdout_.size(); ++i) {
    out << "  " << stdout_[i].raw << "\n";
  }
  out << "stderr:\n";
  for (std::size_t i = stderr_.size() > kLines ? stderr_.size() - kLines : 0; i < stderr_.size(); ++i) {
    out << "  " << stderr_[i] << "\n";
  }
  return out.str();
}

}  // namespace orbilune::testing
