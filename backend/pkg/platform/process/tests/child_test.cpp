/*
 * Starts real shells through spawnChild() and checks what a caller sees of them: the lines of each
 * stream, the exit code or signal, and the end of the whole process group. Handlers from Lines
 * collect output under a mutex, so a test can block until a shell has reported that it is ready
 * before signalling or killing it. A grandchild, which the test cannot wait for, is followed
 * through /proc instead.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pkg/platform/process/child.h"

namespace orbilune::platform::process {
namespace {

using namespace std::chrono_literals;

// Lines from one stream, safe to read while the reader thread appends.
class Lines {
 public:
  LineHandler handler() {
    // The handler holds a bare pointer to this object, so a Lines has to be declared before the
    // child that feeds it and outlive it.
    return [this](std::string_view l) {
      {
        std::lock_guard lk(mu_);
        lines_.emplace_back(l);
      }
      cv_.notify_all();
    };
  }
  bool waitFor(std::size_t n) {
    std::unique_lock lk(mu_);
    // The predicate is tested before the first sleep, so lines that came earlier count; false
    // means fewer than n arrived within 20 s.
    return cv_.wait_for(lk, 20s, [&] { return lines_.size() >= n; });
  }
  std::vector<std::string> get() {
    std::lock_guard lk(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;  // guards lines_
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// Looks up to 250 times, 20 ms apart, so about 5 s in all. A zombie counts as ended, because
// whoever inherits an orphan may reap it late or not at all.
bool processEnded(int pid) {
  for (int i = 0; i < 250; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) return true;
    // The command name may itself hold ')', so the last one is taken: in "42 (sleep) Z 1" the
    // state letter stands two characters after it.
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

Command shell(std::string line) {
  Command c;
  c.argv = interpreterArgv(line);
  return c;
}

TEST(SpawnChild, StreamsLinesOfBothStreamsAndTheExitCode) {
  Lines out, err;
  // The empty line must arrive as "", and "last" has no newline, so only the end of the stream can
  // complete it.
  auto child = spawnChild(Context::Background(), shell("printf 'a\\nb\\n\\nlast'; printf 'e1\\n' >&2; exit 7"),
                          out.handler(), err.handler());
  ASSERT_TRUE(child) << child.error().message();
  const ExitStatus st = child->wait();
  EXPECT_EQ(st.exitCode, 7);
  EXPECT_EQ(st.signal, 0);
  // wait() returns after the last line, the unterminated one included.
  EXPECT_EQ(out.get(), (std::vector<std::string>{"a", "b", "", "last"}));
  EXPECT_EQ(err.get(), (std::vector<std::string>{"e1"}));
}

TEST(SpawnChild, CombinedOutputStreamsEveryLineToStdoutInOrder) {
  Lines out, err;
  Command cmd = shell("echo a; echo b >&2; echo c; printf d >&2");
  cmd.combineOutput = true;
  auto child = spawnChild(Context::Background(), cmd, out.handler(), err.handler());
  ASSERT_TRUE(child) << child.error().message();
  EXPECT_EQ(child->wait().exitCode, 0);
  EXPECT_EQ(out.get(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(err.get().empty());
}

TEST(SpawnChild, SignalReachesTheChild) {
  Lines out;
  // A shell runs a trap only after its foreground command returns, hence the short sleeps.
  auto child = spawnChild(Context::Background(),
                          shell("trap 'echo got-int; exit 0' INT; echo ready; while :; do sleep 0.05; done"),
                          out.handler(), nullptr);
  ASSERT_TRUE(child) << child.error().message();
  ASSERT_TRUE(out.waitFor(1));  // the trap is in place
  ASSERT_TRUE(child->signal(SIGINT));
  const ExitStatus st = child->wait();
  EXPECT_EQ(st.exitCode, 0);
  EXPECT_EQ(out.get(), (std::vector<std::string>{"ready", "got-int"}));

  // The child has been reaped and its pid may be reused, so signal() must refuse.
  auto again = child->signal(SIGINT);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "process already finished");
}

TEST(SpawnChild, WaitForGivesUpOnARunningChild) {
  // exec puts sleep in the shell's place, so SIGTERM ends the very process being waited for.
  auto child = spawnChild(Context::Background(), shell("exec sleep 30"), nullptr, nullptr);
  ASSERT_TRUE(child) << child.error().message();
  EXPECT_FALSE(child->waitFor(50ms));
  ASSERT_TRUE(child->signal(SIGTERM));
  const auto st = child->waitFor(20s);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->exitCode, -1);
  EXPECT_EQ(st->signal, SIGTERM);
}

TEST(SpawnChild, DestroyAndContextEndKillTheGroup) {
  for (const bool byContext : {false, true}) {
    SCOPED_TRACE(byContext ? "context" : "destroy");
    auto [ctx, cancel] = WithCancel(Context::Background());
    Lines out;
    int sleeper = 0;
    {
      // $! is the pid of the background sleep; its end shows that the group was killed and not
      // just the shell.
      auto child = spawnChild(ctx, shell("sleep 30 & echo $!; wait"), out.handler(), nullptr);
      ASSERT_TRUE(child) << child.error().message();
      ASSERT_TRUE(out.waitFor(1));
      sleeper = std::stoi(out.get().front());
      // In the destroy pass, leaving this block runs the child's destructor, which must end the
      // group.
      if (byContext) {
        cancel();
        const auto st = child->waitFor(20s);
        ASSERT_TRUE(st);
        EXPECT_EQ(st->signal, SIGKILL);
      }
    }
    EXPECT_TRUE(processEnded(sleeper));
  }
}

}  // namespace
}  // namespace orbilune::platform::process
