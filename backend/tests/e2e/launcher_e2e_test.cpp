// Servers started through the harness end with the process that started them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/harness/server_process.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::testing {
namespace {

using namespace std::chrono_literals;

// In a forked child: start a server, report its pid, wait to be killed.
// The directory is the test's: the child never gets to remove it.
[[noreturn]] void startServerAndWait(TempServerDir& dir, int reportFd) {
  int pid = -1;
  {
    ServerProcess server(dir);
    if (server.start()) pid = server.pid();
    (void)::write(reportFd, &pid, sizeof pid);
    if (pid > 0) {
      for (;;) ::pause();
    }
  }
  ::_exit(1);
}

TEST(LauncherE2E, ServerIsGoneWithinASecondOfItsStartersSigkill) {
  // Orphans come to this process, so it can see the server end and reap it.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  TempServerDir dir;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t starter = ::fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    ::close(fds[0]);
    startServerAndWait(dir, fds[1]);
  }
  ::close(fds[1]);
  int serverPid = -1;
  ASSERT_EQ(::read(fds[0], &serverPid, sizeof serverPid), static_cast<ssize_t>(sizeof serverPid));
  ::close(fds[0]);
  ASSERT_GT(serverPid, 0) << "the starter could not start a server";
  ASSERT_EQ(::kill(serverPid, 0), 0);

  ASSERT_EQ(::kill(starter, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(starter, &status, 0), starter);
  const auto killed = std::chrono::steady_clock::now();

  bool gone = false;
  while (!gone && std::chrono::steady_clock::now() - killed < 1s) {
    const pid_t r = ::waitpid(serverPid, &status, WNOHANG);
    gone = r == serverPid || (r < 0 && errno == ECHILD && ::kill(serverPid, 0) != 0);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "server " << serverPid << " still runs 1 s after its starter was killed";
  if (!gone) {
    ::kill(serverPid, SIGKILL);
    ::waitpid(serverPid, &status, 0);
  }
  // The launcher's watcher went with it; reap whatever came to us.
  while (::waitpid(-1, &status, WNOHANG) > 0) {
  }
}

}  // namespace
}  // namespace orbilune::testing
