/*
 * Runs a child with one waiter thread and a reader thread per output pipe, all sharing a
 * Child::State. The waiter reaps the child and publishes its status; the readers cut the output
 * into lines and count themselves out. finish() waits for both and then joins the threads, which
 * must happen before the state goes, since destroying a joinable std::thread terminates the
 * program. Destroying or overwriting a Child kills the group first and then takes that same path.
 */
#include "pkg/platform/process/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "pkg/platform/os_error.h"
#include "pkg/platform/process/spawn.h"

namespace orbilune::platform::process {

namespace {
// How long the readers may take to reach the end of the output after the
// exit; a descendant outside the group could keep the pipes open for good.
constexpr auto kDrainGrace = std::chrono::seconds(2);
}  // namespace

struct Child::State {
  int pid = -1;
  int reaperPid = -1;
  detail::Fd life;  // held while the child runs: the reaper kills the group once it closes
  std::mutex mu;  // guards reaped, status, readersLeft
  std::condition_variable cv;
  bool reaped = false;  // once set, pid may belong to someone else: never signal it
  std::optional<ExitStatus> status;
  int readersLeft = 2;

  detail::Fd stopRead;  // readable once readers should stop waiting for EOF
  detail::Fd stopWrite;
  std::thread waiter;
  std::thread outReader;
  std::thread errReader;
  Context::Registration onCtxDone;

  // mu is held across the kill, so waitForExit cannot release the pid between the check and the
  // signal.
  void killGroupIfRunning() {
    std::lock_guard lk(mu);
    if (!reaped) detail::killGroup(pid);
  }

  void waitForExit() {
    siginfo_t info{};
    // WNOWAIT leaves the zombie in place, so pid cannot be reused while
    // another thread might still signal it.
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
      // Reaping happens under mu, so whoever holds the lock and sees reaped false still has a pid
      // that belongs to this child.
      std::lock_guard lk(mu);
      reaped = true;
      int raw = 0;
      while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
      }
      status = detail::decodeWaitStatus(raw);
      // The reaper must go before life closes: it takes that closing as its cue to kill the group.
      detail::stopReaper(reaperPid);
      life.reset();
    }
    cv.notify_all();
  }

  void readLines(detail::Fd fd, const LineHandler& handler) {
    std::string pending;
    char buf[65536];
    bool stopping = false;
    // With "ab" pending and a chunk "c\nd\ne", the handler gets "abc" and "d", and "e" stays for
    // the next chunk. The views point into pending, so a handler must copy what it keeps.
    const auto deliver = [&](std::string_view chunk) {
      pending.append(chunk);
      std::size_t start = 0;
      for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
        if (handler) handler(std::string_view(pending).substr(start, nl - start));
      }
      pending.erase(0, start);
    };
    for (;;) {
      if (!stopping) {
        pollfd fds[2] = {{fd.get(), POLLIN, 0}, {stopRead.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          break;
        }
        // The stop signal counts only when the output itself has nothing to report, so bytes
        // already in the pipe are read first. From here on reads do not block, and the first one
        // to find the pipe empty ends the loop.
        if (fds[1].revents != 0 && fds[0].revents == 0) {
          stopping = true;
          ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
          continue;
        }
      }
      const ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      // End of file, a read error and, once stopping, EAGAIN all end up here.
      if (n <= 0) break;
      deliver(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    // A last line without "\n" is still delivered.
    if (!pending.empty() && handler) handler(pending);
    {
      std::lock_guard lk(mu);
      --readersLeft;
    }
    cv.notify_all();
  }
};

Child::Child() = default;
Child::Child(Child&&) noexcept = default;

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    if (state_) {
      state_->killGroupIfRunning();
      finish();
    }
    state_ = std::move(o.state_);
  }
  return *this;
}

Child::~Child() {
  if (!state_) return;
  state_->killGroupIfRunning();
  finish();
}

int Child::pid() const { return state_ ? state_->pid : -1; }

Result<void> Child::signal(int sig) const {
  if (!state_) return fail("process not started");
  std::lock_guard lk(state_->mu);
  if (state_->reaped) return fail("process already finished");
  if (::kill(state_->pid, sig) != 0) return fail("signal: " + errnoReason(errno));
  return {};
}

// Can run again, as when wait() is followed by the destructor: the waits are already satisfied and
// joinable() is false. Must not be reached from a line handler, since a reader thread cannot join
// itself.
void Child::finish() {
  State& s = *state_;
  {
    std::unique_lock lk(s.mu);
    s.cv.wait(lk, [&] { return s.status.has_value(); });
    if (!s.cv.wait_for(lk, kDrainGrace, [&] { return s.readersLeft == 0; })) {
      // One byte is enough for both readers: neither reads it, so stopRead stays readable.
      const char b = 1;
      [[maybe_unused]] auto n = ::write(s.stopWrite.get(), &b, 1);
    }
  }
  s.onCtxDone.reset();
  if (s.waiter.joinable()) s.waiter.join();
  if (s.outReader.joinable()) s.outReader.join();
  if (s.errReader.joinable()) s.errReader.join();
}

ExitStatus Child::wait() {
  if (!state_) return {};
  finish();
  std::lock_guard lk(state_->mu);
  return *state_->status;
}

// The timeout covers the exit only; wait() may then take kDrainGrace or longer to collect the last
// lines.
std::optional<ExitStatus> Child::waitFor(Clock::duration timeout) {
  if (!state_) return ExitStatus{};
  {
    std::unique_lock lk(state_->mu);
    if (!state_->cv.wait_for(lk, timeout, [&] { return state_->status.has_value(); })) return std::nullopt;
  }
  return wait();
}

Result<Child> spawnChild(const Context& ctx, const Command& cmd, LineHandler onStdout,
                         LineHandler onStderr) {
  if (auto e = ctx.err()) return fail(*e);
  // Made before the child starts, so a failure here leaves no process to clean up.
  auto stop = detail::makePipe();
  if (!stop) return fail(stop.error());
  auto spawned = detail::spawnProcess(cmd);
  if (!spawned) return fail(spawned.error());

  auto st = std::make_shared<Child::State>();
  st->pid = spawned->pid;
  st->reaperPid = spawned->reaperPid;
  st->life = std::move(spawned->life);
  st->stopRead = std::move(stop->first);
  st->stopWrite = std::move(stop->second);
  // Has to be set before the reader starts, or it could overwrite that thread's decrement.
  if (!spawned->err.valid()) st->readersLeft = 1;  // stderr shares stdout's pipe and reader
  st->waiter = std::thread([st] { st->waitForExit(); });
  st->outReader = std::thread([st, fd = std::move(spawned->out), h = std::move(onStdout)]() mutable {
    st->readLines(std::move(fd), h);
  });
  if (spawned->err.valid()) {
    st->errReader = std::thread([st, fd = std::move(spawned->err), h = std::move(onStderr)]() mutable {
      st->readLines(std::move(fd), h);
    });
  }
  // Raw pointer: finish() drops the registration before the state can go.
  st->onCtxDone = ctx.onDone([s = st.get()] { s->killGroupIfRunning(); });

  Child c;
  c.state_ = std::move(st);
  return c;
}

}  // namespace orbilune::platform::process
