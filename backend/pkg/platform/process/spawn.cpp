#include "pkg/platform/process/spawn.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/environment.h"
#include "pkg/platform/os_error.h"
#include "pkg/platform/process/file_limit.h"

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

// What the child does between clone and exec. It runs in this process's
// memory on a stack of its own, as posix_spawn's child does, so it calls only
// async-signal-safe functions and writes nothing but err. posix_spawn itself
// cannot give the child its open-file limit back.
struct ChildPlan {
  const char* const* paths;  // tried in order, as execvp does
  std::size_t pathCount;
  char* const* argv;
  char* const* envp;
  bool stdinNull;
  int outFd;
  int errFd;
  const char* cwd;  // null: this process's
  bool restoreLimit;
  rlimit limit;
  int lifeFd;         // the reaper's end of the server's life pipe
  char* reaperStack;  // top of the reaper's stack (in its own copy of memory)
  pid_t reaperPid;    // set by the child once the reaper runs
  int err;  // the errno of the step that failed; 0 when exec ran
};

[[noreturn]] void childFailed(ChildPlan& p) {
  p.err = errno;
  ::_exit(127);
}

// The reaper: a sibling of the child in the child's process group, so the
// group id cannot be reused while it waits. It holds the only read end of a
// pipe whose write end only the server holds; when the server goes, however
// it goes, the pipe reaches end of file and the reaper kills the group
// (itself too). The server ends it with SIGKILL once the child is reaped.
// It runs in a copy of this process's memory, so only async-signal-safe calls.
int reaperMain(void* arg) {
  const ChildPlan& p = *static_cast<const ChildPlan*>(arg);
  // Signals stay blocked (the spawning thread blocked them all): a signal
  // sent to the group must not end the watch early; SIGKILL still does.
  if (::dup2(p.lifeFd, 0) == 0) {
    // Nothing else: above all not the output pipes, whose end of file
    // the server's readers wait for.
    ::closefrom(1);
    char b;
    while (::read(0, &b, 1) < 0 && errno == EINTR) {
    }
  }
  ::kill(0, SIGKILL);
  ::_exit(0);
}

int childMain(void* arg) {
  ChildPlan& p = *static_cast<ChildPlan*>(arg);
  // The server blocks or ignores signals on some threads; a child starts clean.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  }
  if (::setpgid(0, 0) != 0) childFailed(p);
  // Started before exec, so no moment exists where the group runs unwatched.
  // CLONE_PARENT: the server is its parent, so the command never sees it
  // among its own children.
  p.reaperPid = ::clone(reaperMain, p.reaperStack, CLONE_PARENT | SIGCHLD, &p);
  if (p.reaperPid < 0) childFailed(p);
  if (p.restoreLimit && ::setrlimit(RLIMIT_NOFILE, &p.limit) != 0) childFailed(p);
  if (p.stdinNull) {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd < 0) childFailed(p);
    if (fd != 0) {
      if (::dup2(fd, 0) < 0) childFailed(p);
      ::close(fd);
    }
  }
  if (::dup2(p.outFd, 1) < 0 || ::dup2(p.errFd, 2) < 0) childFailed(p);
  // Descriptors this process opened without O_CLOEXEC (listening sockets,
  // database files) must not leak into the child.
  ::closefrom(3);
  if (p.cwd && ::chdir(p.cwd) != 0) childFailed(p);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  int err = ENOENT;
  bool denied = false;
  for (std::size_t i = 0; i < p.pathCount; ++i) {
    ::execve(p.paths[i], p.argv, p.envp);
    if (errno == EACCES) {
      denied = true;
    } else if (errno != ENOENT && errno != ENOTDIR) {
      err = errno;
      break;
    }
  }
  errno = err == ENOENT && denied ? EACCES : err;
  childFailed(p);
}

// Where argv[0] may live: itself when it names a path, else each directory
// of this process's PATH as processEnv() holds it (an empty entry is the
// working directory).
std::vector<std::string> execCandidates(const std::string& name, bool searchPath) {
  if (!searchPath) return {name};
  const std::string path = lookupEnv("PATH").value_or("/bin:/usr/bin");
  std::string_view dirs = path;
  std::vector<std::string> out;
  while (true) {
    const auto colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    out.push_back(dir.empty() ? name : std::string(dir) + "/" + name);
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return out;
}

}  // namespace

Result<std::pair<Fd, Fd>> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe: " + errnoReason(errno));
  return std::pair{Fd(fds[0]), Fd(fds[1])};
}

Result<Spawned> spawnProcess(const Command& cmd) {
  if (cmd.argv.empty() || cmd.argv[0].empty()) return fail("exec: no command");
  const std::string& path = cmd.argv[0];

  // The child would report a bad directory as a bare ENOENT; name it here.
  if (!cmd.cwd.empty()) {
    struct stat st {};
    if (::stat(cmd.cwd.c_str(), &st) != 0) return fail(osError("chdir", cmd.cwd, errno));
    if (!S_ISDIR(st.st_mode)) return fail(osError("chdir", cmd.cwd, ENOTDIR));
  }

  auto outPipe = makePipe();
  if (!outPipe) return fail(outPipe.error());
  Result<std::pair<Fd, Fd>> errPipe;
  if (!cmd.combineOutput) {
    errPipe = makePipe();
    if (!errPipe) return fail(errPipe.error());
  }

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
  const std::vector<std::string> candidates = execCandidates(path, searchPath);
  std::vector<const char*> paths;
  paths.reserve(candidates.size());
  for (const auto& c : candidates) paths.push_back(c.c_str());

  ChildPlan plan{};
  plan.paths = paths.data();
  plan.pathCount = paths.size();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.stdinNull = cmd.stdinNull;
  plan.outFd = outPipe->second.get();
  // One pipe for both keeps the child's own order of writes.
  plan.errFd = cmd.combineOutput ? outPipe->second.get() : errPipe->second.get();
  plan.cwd = cmd.cwd.empty() ? nullptr : cmd.cwd.c_str();
  auto life = makePipe();
  if (!life) return fail(life.error());
  plan.lifeFd = life->first.get();
  plan.reaperPid = -1;
  if (const auto original = originalOpenFileLimit()) {
    rlimit now{};
    if (::getrlimit(RLIMIT_NOFILE, &now) == 0 && now.rlim_cur != *original) {
      plan.restoreLimit = true;
      plan.limit = {static_cast<rlim_t>(*original), now.rlim_max};
    }
  }

  constexpr std::size_t kStackSize = 256 * 1024;
  void* stack = ::mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return fail(osError("fork/exec", path, errno));
  // The low quarter is the reaper's; the child's own stack grows down from the top.
  plan.reaperStack = static_cast<char*>(stack) + kStackSize / 4;
  // No signal handler may run in the child while it shares this memory.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  // CLONE_VFORK: this thread waits until the child has exec'd or exited.
  const pid_t pid = ::clone(childMain, static_cast<char*>(stack) + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  const int cloneErr = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::munmap(stack, kStackSize);
  if (pid < 0) return fail(osError("fork/exec", path, cloneErr));
  if (plan.err != 0) {
    stopReaper(plan.reaperPid);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (searchPath && plan.err == ENOENT) return fail("exec: \"" + path + "\": executable file not found in $PATH");
    return fail(osError("fork/exec", path, plan.err));
  }

  Spawned s;
  s.pid = pid;
  s.reaperPid = plan.reaperPid;
  s.life = std::move(life->second);
  s.out = std::move(outPipe->first);
  if (!cmd.combineOutput) s.err = std::move(errPipe->first);
  return s;  // the write ends close here, so EOF comes when the child's side closes
}

void stopReaper(int reaperPid) {
  if (reaperPid <= 0) return;
  // Killed before the life pipe closes, so it never sees the end of file.
  ::kill(reaperPid, SIGKILL);
  while (::waitpid(reaperPid, nullptr, 0) < 0 && errno == EINTR) {
  }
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
