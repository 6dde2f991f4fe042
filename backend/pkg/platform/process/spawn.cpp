#include "pkg/platform/process/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace orbilune::platform::process::detail {

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

std::string errnoText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

// posix_spawn's C objects, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Result<std::pair<Fd, Fd>> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe: " + errnoText(errno));
  return std::pair{Fd(fds[0]), Fd(fds[1])};
}

Result<Spawned> spawnProcess(const Command& cmd) {
  if (cmd.argv.empty() || cmd.argv[0].empty()) return fail("exec: no command");
  const std::string& path = cmd.argv[0];

  // The child would report a bad directory as a bare ENOENT; name it here.
  if (!cmd.cwd.empty()) {
    struct stat st {};
    if (::stat(cmd.cwd.c_str(), &st) != 0) return fail("chdir " + cmd.cwd + ": " + errnoText(errno));
    if (!S_ISDIR(st.st_mode)) return fail("chdir " + cmd.cwd + ": " + errnoText(ENOTDIR));
  }

  auto outPipe = makePipe();
  if (!outPipe) return fail(outPipe.error());
  Result<std::pair<Fd, Fd>> errPipe;
  if (!cmd.combineOutput) {
    errPipe = makePipe();
    if (!errPipe) return fail(errPipe.error());
  }

  SpawnSetup setup;
  if (cmd.stdinNull) posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, outPipe->second.get(), 1);
  // One pipe for both keeps the child's own order of writes.
  posix_spawn_file_actions_adddup2(&setup.actions, cmd.combineOutput ? outPipe->second.get() : errPipe->second.get(), 2);
  // Descriptors this process opened without O_CLOEXEC (listening sockets,
  // database files) must not leak into the child.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (!cmd.cwd.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, cmd.cwd.c_str());

  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t allSignals;
  sigfillset(&allSignals);
  sigdelset(&allSignals, SIGKILL);
  sigdelset(&allSignals, SIGSTOP);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  // The server blocks or ignores signals on some threads; a child starts clean.
  posix_spawnattr_setsigmask(&setup.attr, &noSignals);
  posix_spawnattr_setsigdefault(&setup.attr, &allSignals);

  std::vector<char*> argv;
  argv.reserve(cmd.argv.size() + 1);
  for (const auto& a : cmd.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> envStrings;
  envStrings.reserve(cmd.env.size());
  for (const auto& [k, v] : cmd.env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  envp.reserve(envStrings.size() + 1);
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  const bool searchPath = path.find('/') == std::string::npos;
  pid_t pid = -1;
  const int rc = searchPath
                     ? ::posix_spawnp(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data())
                     : ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) {
    if (searchPath && rc == ENOENT) return fail("exec: \"" + path + "\": executable file not found in $PATH");
    return fail("fork/exec " + path + ": " + errnoText(rc));
  }

  Spawned s;
  s.pid = pid;
  s.out = std::move(outPipe->first);
  if (!cmd.combineOutput) s.err = std::move(errPipe->first);
  return s;  // the write ends close here, so EOF comes when the child's side closes
}

void killGroup(int pid) {
  if (pid > 0) ::kill(-pid, SIGKILL);
}

ExitStatus decodeWaitStatus(int status) {
  ExitStatus st;
  if (WIFEXITED(status)) {
    st.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    st.signal = WTERMSIG(status);
  }
  return st;
}

}  // namespace orbilune::platform::process::detail
