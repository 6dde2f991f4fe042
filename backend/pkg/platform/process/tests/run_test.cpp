/*
 * Exercises run() and runInterpreter() with real processes: exit status, captured output and its
 * caps, environment, directory, start errors, cancellation, deadlines and the open-file limit.
 * Where a test must follow a background process, the shell writes the pid to a file in a TempDir
 * and the test looks it up under /proc. The reaper is tested from both sides: it must end the tree
 * when the starter is killed, and be gone without touching the tree after a normal end.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pkg/platform/background.h"
#include "pkg/platform/process/child.h"
#include "pkg/platform/process/file_limit.h"
#include "pkg/platform/process/process.h"

namespace orbilune::platform::process {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gone, or a zombie nobody reaps (pid 1 of a container may not).
bool processEnded(int pid, std::chrono::seconds within) {
  const auto limit = std::chrono::steady_clock::now() + within;
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // The process may end between the open and the read, so a failed read means gone as well.
    if (!stat || !std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    // Tested after the look at /proc, so a limit of 0s still gets one look.
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// A fresh directory, removed with its contents at the end of the scope, also when an ASSERT
// returns early.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the final name over the X's, so the template must be a writable string.
    std::string tmpl = (fs::temp_directory_path() / "orbilune-run-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(Run, ReportsExitStatusAndKeepsStreamsApart) {
  struct Case {
    const char* line;
    int exitCode;
    int signal;
    const char* out;
    const char* err;
  };
  // In the last case the shell kills itself: the signal is reported and exitCode is -1.
  const Case cases[] = {
      {"exit 0", 0, 0, "", ""},
      {"exit 3", 3, 0, "", ""},
      {"echo out; echo err >&2; echo out2", 0, 0, "out\nout2\n", "err\n"},
      {"cat", 0, 0, "", ""},  // stdin is the null device, so this ends at once
      {"kill -TERM $$", -1, SIGTERM, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto o = runInterpreter(Context::Background(), c.line);
    ASSERT_TRUE(o) << o.error().message();
    EXPECT_EQ(o->exitCode, c.exitCode);
    EXPECT_EQ(o->signal, c.signal);
    EXPECT_EQ(o->stdoutText, c.out);
    EXPECT_EQ(o->stderrText, c.err);
    EXPECT_FALSE(o->timedOut || o->cancelled);
  }
}

TEST(Run, CapKeepsThePrefixAndDrainsTheRest) {
  Command cmd;
  cmd.stdoutCap = 1000;
  // The stderr text is 13 characters and a newline, so a cap of 10 keeps the digits and drops
  // "abc" with the line end.
  cmd.stderrCap = 10;
  // Far more than a pipe holds: the child blocks unless the excess is read.
  auto [ctx, cancel] = WithTimeout(Context::Background(), 60s);
  // The 60 s limit turns a blocked child into a failed check instead of a hang. tr makes the zero
  // bytes printable, so the kept prefix can be compared exactly.
  auto o = runInterpreter(ctx,
                          "head -c 2000000 /dev/zero | tr '\\0' a; echo 0123456789abc >&2", cmd);
  ASSERT_TRUE(o) << o.error().message();
  EXPECT_FALSE(o->timedOut);
  EXPECT_EQ(o->exitCode, 0);
  EXPECT_EQ(o->stdoutText, std::string(1000, 'a'));
  EXPECT_TRUE(o->stdoutTruncated);
  EXPECT_EQ(o->stderrText, "0123456789");
  EXPECT_TRUE(o->stderrTruncated);
}

TEST(Run, EnvironmentHoldsOnlyWhatIsPassed) {
  ::setenv("ORBILUNE_TEST_INHERITED", "leak", 1);
  Command cmd;
  // Run directly, because a shell in between may add variables of its own, such as PWD.
  cmd.argv = {"/usr/bin/env"};
  cmd.env = {{"A", "1"}, {"B", "two words"}};
  auto o = run(Context::Background(), cmd);
  ::unsetenv("ORBILUNE_TEST_INHERITED");
  ASSERT_TRUE(o) << o.error().message();
  // The whole text is compared, so any inherited variable would fail this, not just the one set
  // above.
  EXPECT_EQ(o->stdoutText, "A=1\nB=two words\n");
}

TEST(Run, CombinedOutputInterleavesBothStreamsInWriteOrder) {
  struct Case {
    const char* line;
    std::size_t cap;
    const char* want;
    bool truncated;
  };
  const Case cases[] = {
      {"printf a; printf b >&2; printf c", 1 << 20, "abc", false},
      {"echo one; echo two >&2; echo three; echo four >&2; exit 2", 1 << 20, "one\ntwo\nthree\nfour\n", false},
      {"printf 0123; printf 4567 >&2", 6, "012345", true},  // one cap for both
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Command cmd;
    cmd.combineOutput = true;
    // In the last case 8 characters meet a cap of 6: all four from stdout are kept, then "45" from
    // stderr.
    cmd.stdoutCap = c.cap;
    auto o = runInterpreter(Context::Background(), c.line, cmd);
    ASSERT_TRUE(o) << o.error().message();
    EXPECT_EQ(o->stdoutText, c.want);
    EXPECT_EQ(o->stdoutTruncated, c.truncated);
    EXPECT_EQ(o->stderrText, "");
    EXPECT_FALSE(o->stderrTruncated);
  }
}

TEST(Run, RunsInTheGivenDirectory) {
  TempDir dir;
  Command cmd;
  cmd.argv = {"/bin/pwd"};
  cmd.cwd = dir.path.string();
  auto o = run(Context::Background(), cmd);
  ASSERT_TRUE(o) << o.error().message();
  // The temp directory may be reached through a symbolic link, and pwd reports the resolved path,
  // so the expected one is resolved too.
  EXPECT_EQ(o->stdoutText, fs::canonical(dir.path).string() + "\n");
}

TEST(Run, StartFailuresAreErrors) {
  struct Case {
    std::vector<std::string> argv;
    std::string cwd;
    std::string message;
  };
  // A bare name is searched for in PATH and has its own message; one with a slash is tried as it
  // stands and reports the errno text. The bad directory is found by stat() before the clone, so
  // the error names it and not /bin/true.
  const Case cases[] = {
      {{"orbilune-no-such-tool"}, "", "exec: \"orbilune-no-such-tool\": executable file not found in $PATH"},
      {{"/nonexistent/tool"}, "", "fork/exec /nonexistent/tool: no such file or directory"},
      {{"/bin/true"}, "/nonexistent/dir", "chdir /nonexistent/dir: no such file or directory"},
      {{}, "", "exec: no command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Command cmd;
    cmd.argv = c.argv;
    cmd.cwd = c.cwd;
    auto o = run(Context::Background(), cmd);
    ASSERT_FALSE(o);
    EXPECT_EQ(o.error().message(), c.message);
  }

  // A context that has ended before the start gives an error, not an output with cancelled set.
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  auto o = runInterpreter(ctx, "echo never");
  ASSERT_FALSE(o);
  EXPECT_TRUE(is(o.error(), ErrCanceled()));
}

// The server raises its own limit for its connections; a child starts with
// the one the server was given.
TEST(Run, ChildrenGetTheOriginalOpenFileLimitBack) {
  rlimit lim{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
  if (lim.rlim_max < 64 || lim.rlim_max == RLIM_INFINITY) GTEST_SKIP() << "no finite hard limit to raise to";
  const rlim_t hard = lim.rlim_max;
  // Has to lie below the hard limit, or raising would change nothing: a hard limit of 4096 gives
  // 1024, one of 1000 gives 500.
  const rlim_t given = hard > 2048 ? 1024 : hard / 2;
  // Only the soft limit is lowered; an unprivileged process could not raise the hard one again.
  lim.rlim_cur = given;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lim), 0);

  auto raised = raiseOpenFileLimit();
  ASSERT_TRUE(raised.has_value()) << raised.error().message();
  EXPECT_EQ(raised->soft, hard);
  EXPECT_EQ(originalOpenFileLimit(), given);
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
  EXPECT_EQ(lim.rlim_cur, hard);

  for (bool combined : {false, true}) {
    Command cmd;
    cmd.combineOutput = combined;
    auto o = runInterpreter(Context::Background(), "ulimit -Sn; ulimit -Hn", cmd);
    ASSERT_TRUE(o.has_value()) << o.error().message();
    // With a hard limit of 4096 the child prints 1024, then 4096: spawnProcess() puts back the
    // soft limit and leaves the hard one as it is.
    EXPECT_EQ(o->stdoutText, std::to_string(given) + "\n" + std::to_string(hard) + "\n");
  }
}

TEST(Run, CancelKillsTheWholeGroup) {
  TempDir dir;
  const fs::path pidFile = dir.path / "pid";
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Cancels only once the pid file exists, so the background sleep is already running when the
  // group is killed. The isDone() test lets the task leave the loop if it is stopped first.
  Task canceller = spawn(Context::Background(), [&, cancel = cancel](Context self) {
    while (!fs::exists(pidFile) && !self.isDone()) std::this_thread::sleep_for(10ms);
    cancel();
  });
  // The background sleep also holds the output pipe open after sh is gone.
  const auto started = std::chrono::steady_clock::now();
  // The pid is written under another name and then moved into place, so nobody can see the file
  // before the pid is in it.
  auto o = runInterpreter(ctx, "echo started; sleep 30 & echo $! > '" + pidFile.string() + ".tmp'; mv '" +
                                   pidFile.string() + ".tmp' '" + pidFile.string() + "'; wait");
  ASSERT_TRUE(o) << o.error().message();
  // Well under the 30 s sleep: a run that waited for the sleeper to close the pipe would fail
  // here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_TRUE(o->cancelled);
  EXPECT_FALSE(o->timedOut);
  EXPECT_EQ(o->signal, SIGKILL);
  EXPECT_EQ(o->exitCode, -1);
  EXPECT_EQ(o->stdoutText, "started\n");

  std::ifstream in(pidFile);
  int sleeper = 0;
  ASSERT_TRUE(in >> sleeper);
  EXPECT_TRUE(processEnded(sleeper, 5s));
}

TEST(Run, DeadlineEndsTheChildAndSaysSo) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 500ms);
  const auto started = std::chrono::steady_clock::now();
  auto o = runInterpreter(ctx, "sleep 30");
  if (!o) {  // a very loaded machine may pass the deadline before the start
    EXPECT_TRUE(is(o.error(), ErrDeadlineExceeded()));
    return;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  // A cancelled child dies of SIGKILL too, so only these flags tell a deadline from a cancel.
  EXPECT_TRUE(o->timedOut);
  EXPECT_FALSE(o->cancelled);
  EXPECT_EQ(o->signal, SIGKILL);
}

// A starter process runs a shell through run() or spawnChild(); the shell
// writes its own pid and a background grandchild's to a file, and the test
// SIGKILLs the starter: the reaper must end both within 2 s.
TEST(Run, TheTreeEndsWhenTheStarterIsKilled) {
  for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "spawnChild" : "run");
    TempDir dir;
    const fs::path pidFile = dir.path / "pids";
    const std::string line = "sleep 301 & echo $$ $! > '" + pidFile.string() + ".tmp'; mv '" + pidFile.string() +
                             ".tmp' '" + pidFile.string() + "'; wait";
    // The shell needs a starter other than the test itself, which has to survive the kill and look
    // at what is left.
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    // The forked copy leaves through _exit, so it neither returns into the test framework nor runs
    // exit handlers.
    if (starter == 0) {
      if (streamed) {
        Command cmd;
        cmd.argv = interpreterArgv(line);
        auto child = spawnChild(Context::Background(), cmd, nullptr, nullptr);
        // Without this wait the child object would be destroyed at once, and its group with it.
        if (child) child->wait();
      } else {
        (void)runInterpreter(Context::Background(), line);
      }
      ::_exit(0);
    }
    int shell = 0, sleeper = 0;
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(pidFile) && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
    std::ifstream in(pidFile);
    const bool started = static_cast<bool>(in >> shell >> sleeper);
    if (started) {
      // Signal 0 delivers nothing and only tests that the pid exists. It shows that both were
      // alive before the starter died, so the checks below cannot pass for want of processes.
      EXPECT_EQ(::kill(shell, 0), 0);
      EXPECT_EQ(::kill(sleeper, 0), 0);
    }
    ::kill(starter, SIGKILL);
    ::waitpid(starter, nullptr, 0);
    // Checked only after the starter is killed and reaped, so a failure leaves no starter behind.
    // It must also come before the pids are used: they are 0 if the file never appeared, and
    // kill(0, SIGKILL) would hit the test's own group.
    ASSERT_TRUE(started) << "the shell never wrote its pids to " << pidFile;
    EXPECT_TRUE(processEnded(shell, 2s)) << "the shell outlived its starter";
    EXPECT_TRUE(processEnded(sleeper, 2s)) << "the grandchild outlived its starter";
    ::kill(shell, SIGKILL);  // no strays, even when the check fails
    ::kill(sleeper, SIGKILL);
  }
}

// Normal ends leave nothing behind: the reaper is stopped and reaped with its
// child, and a background process that outlives its shell is left alone.
TEST(Run, AFinishedChildLeavesNoReaperAndKeepsItsBackground) {
  // The waitpid(-1) at the end asks about every child of this process, so no earlier test may
  // leave one behind.
  TempDir dir;
  const fs::path pidFile = dir.path / "pid";
  // The sleeper's output goes to /dev/null, or it would hold the output pipes open after the shell
  // exits. The pid is written before that exit, so the file needs no rename here.
  auto o = runInterpreter(Context::Background(),
                          "sleep 30 >/dev/null 2>&1 & echo $! > '" + pidFile.string() + "'; exit 4");
  ASSERT_TRUE(o) << o.error().message();
  EXPECT_EQ(o->exitCode, 4);
  int sleeper = 0;
  std::ifstream in(pidFile);
  ASSERT_TRUE(in >> sleeper);
  EXPECT_FALSE(processEnded(sleeper, 0s)) << "a finished child's group was killed";
  ::kill(sleeper, SIGKILL);
  // No child of this process is left unreaped: the reaper was waited for.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  // The reaper is cloned with CLONE_PARENT and so is a child of this process: one still running
  // would make waitpid return 0, a dead one its pid.
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace orbilune::platform::process
