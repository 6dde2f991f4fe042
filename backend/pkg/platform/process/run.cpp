#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "pkg/platform/process/process.h"
#include "pkg/platform/process/spawn.h"

namespace orbilune::platform::process {

namespace {

using detail::Fd;

// One captured stream: kept up to the cap, the rest read and dropped so the
// child never blocks on a full pipe.
struct Capture {
  Fd fd;
  std::size_t cap;
  std::string* text;
  bool* truncated;

  // false once the stream has ended.
  bool readSome() {
    char buf[65536];
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
      fd.reset();
      return false;
    }
    const std::size_t room = cap > text->size() ? cap - text->size() : 0;
    const std::size_t keep = static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room;
    text->append(buf, keep);
    if (keep < static_cast<std::size_t>(n)) *truncated = true;
    return true;
  }
};

// Reads both streams until they end, ctx fires (wake readable) or the time
// limit passes. Returns true when woken by ctx.
bool pump(Capture& out, Capture& err, int wakeFd, int timeoutMs) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.fd.valid() || err.fd.valid()) {
    pollfd fds[3];
    nfds_t n = 0;
    int outIdx = -1, errIdx = -1, wakeIdx = -1;
    if (out.fd.valid()) { outIdx = static_cast<int>(n); fds[n++] = {out.fd.get(), POLLIN, 0}; }
    if (err.fd.valid()) { errIdx = static_cast<int>(n); fds[n++] = {err.fd.get(), POLLIN, 0}; }
    if (wakeFd >= 0) { wakeIdx = static_cast<int>(n); fds[n++] = {wakeFd, POLLIN, 0}; }
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      wait = static_cast<int>(left);
    }
    const int rc = ::poll(fds, n, wait);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    if (wakeIdx >= 0 && fds[wakeIdx].revents != 0) return true;
    if (outIdx >= 0 && fds[outIdx].revents != 0) out.readSome();
    if (errIdx >= 0 && fds[errIdx].revents != 0) err.readSome();
  }
  return false;
}

// Blocks until the child exits, unless ctx fires first (then true).
bool reap(int pid, int wakeFd, int& status) {
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return false;
    if (r < 0 && errno != EINTR) {
      status = 0;
      return false;
    }
    // The streams have ended, so this is rare: a child that closed its
    // output and kept running.
    pollfd p{wakeFd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) return true;
  }
}

void reapBlocking(int pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Result<Outcome> run(const Context& ctx, const Command& cmd) {
  if (auto e = ctx.err()) return fail(*e);
  auto wake = detail::makePipe();
  if (!wake) return fail(wake.error());
  auto spawned = detail::spawnProcess(cmd);
  if (!spawned) return fail(spawned.error());
  const int pid = spawned->pid;

  Outcome o;
  Capture out{std::move(spawned->out), cmd.stdoutCap, &o.stdoutText, &o.stdoutTruncated};
  Capture err{std::move(spawned->err), cmd.stderrCap, &o.stderrText, &o.stderrTruncated};

  const int wakeWrite = wake->second.get();
  auto reg = ctx.onDone([wakeWrite] {
    const char b = 1;
    [[maybe_unused]] auto n = ::write(wakeWrite, &b, 1);
  });

  int status = 0;
  bool ended = pump(out, err, wake->first.get(), -1);
  if (!ended) ended = reap(pid, wake->first.get(), status);
  if (ended) {
    detail::killGroup(pid);
    reapBlocking(pid, status);
    // Collect what the killed group had written. A descendant that left the
    // group may hold the pipes open, so this is bounded.
    pump(out, err, -1, 1000);
    const auto e = ctx.err();
    if (e && is(*e, ErrDeadlineExceeded())) {
      o.timedOut = true;
    } else {
      o.cancelled = true;
    }
  }
  reg.reset();
  detail::stopReaper(spawned->reaperPid);

  const ExitStatus st = detail::decodeWaitStatus(status);
  o.exitCode = st.exitCode;
  o.signal = st.signal;
  return o;
}

int currentProcessId() { return static_cast<int>(::getpid()); }

std::vector<std::string> interpreterArgv(std::string_view line) {
  return {"/bin/sh", "-c", std::string(line)};
}

Result<Outcome> runInterpreter(const Context& ctx, std::string_view line, Command options) {
  options.argv = interpreterArgv(line);
  return run(ctx, options);
}

namespace {
class SystemRunner final : public Runner {
 public:
  Result<Outcome> run(const Context& ctx, const Command& cmd) const override { return process::run(ctx, cmd); }
};
}  // namespace

std::shared_ptr<const Runner> systemRunner() {
  static const std::shared_ptr<const Runner> runner = std::make_shared<SystemRunner>();
  return runner;
}

}  // namespace orbilune::platform::process
