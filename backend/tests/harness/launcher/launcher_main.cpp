// orbilune-test-launcher BINARY [ARGS...]
//
// Becomes BINARY (same pid, so signals and exit status are the server's own)
// after forking a watcher. The watcher holds the output pipes that lead back
// to the test process; when the test process ends, however it ends, the
// kernel closes their read ends and the watcher kills the whole process
// group. PR_SET_PDEATHSIG alone cannot do this: it cannot be set through
// posix_spawn, and it fires when the spawning thread ends, not the process.

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

[[noreturn]] void watch(pid_t server, pid_t group) {
  // Ends with the server, which is this process's parent from here on.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != server) ::_exit(0);
  ::close(0);
  ::closefrom(3);
  // No events asked: poll reports only errors, and a pipe's write end
  // reports one once nobody can read it.
  pollfd fds[2] = {{1, 0, 0}, {2, 0, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, 1000);
    if (::getppid() != server) ::_exit(0);
    if (n > 0 && ((fds[0].revents | fds[1].revents) & (POLLERR | POLLHUP | POLLNVAL))) {
      ::kill(-group, SIGKILL);
      ::_exit(0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: orbilune-test-launcher BINARY [ARGS...]\n");
    return 2;
  }
  // The harness starts this as a group leader; never kill a group we merely joined.
  if (::getpgrp() != ::getpid() && ::setpgid(0, 0) != 0) {
    std::fprintf(stderr, "orbilune-test-launcher: setpgid: %s\n", std::strerror(errno));
    return 126;
  }
  const pid_t self = ::getpid();
  const pid_t watcher = ::fork();
  if (watcher < 0) {
    std::fprintf(stderr, "orbilune-test-launcher: fork: %s\n", std::strerror(errno));
    return 126;
  }
  if (watcher == 0) watch(self, self);
  ::execv(argv[1], argv + 1);
  std::fprintf(stderr, "orbilune-test-launcher: exec %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
