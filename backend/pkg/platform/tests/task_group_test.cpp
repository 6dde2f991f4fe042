/*
 * Runs background tasks through TaskGroup and bounded calls through runWithTimeout, which runs its
 * function on such a group and hands the result back to the waiting caller. A task gets a Context
 * that ends with the group or its parent; cancellation is cooperative, so shutdown cancels first
 * and then waits for the tasks to return. Latches fix the order of events between threads, and
 * stopOnHang guards the waits on them. Flags set by tasks are read after a latch, a join or the
 * group's end.
 */
#include "pkg/platform/task_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pkg/platform/result_slot.h"
#include "pkg/platform/tests/file_text.h"
#include "tests/harness/bounded_wait.h"

namespace orbilune::platform {
namespace {

using namespace std::chrono_literals;

// A Logger whose lines land in a temporary file the test can read.
class CapturedLog {
 public:
  // file_ is declared before sink_, so it is already open when the sink is built on it.
  CapturedLog() : file_(std::tmpfile()), sink_(std::make_shared<LogSink>(file_)) {}
  ~CapturedLog() {
    // Drops this object's share of the sink before closing the stream. Loggers handed out may
    // share it, so the tests declare the log before the group that uses it.
    sink_.reset();
    std::fclose(file_);
  }
  Logger logger() const { return Logger(sink_); }
  std::string text() const { return testing::readAll(file_); }

 private:
  std::FILE* file_;
  std::shared_ptr<LogSink> sink_;
};

// A maxThreads of 0 sets no pool and gives each task its own thread.
struct Mode {
  const char* name;
  std::size_t maxThreads;
};
const Mode kModes[] = {{"thread per task", 0}, {"pool of 4", 4}};

TEST(TaskGroup, EveryTaskRunsAndShutdownWaitsForAll) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    CapturedLog log;
    std::atomic<int> ran{0};
    std::atomic<int> ended{0};
    {
      TaskGroup group(log.logger(), {.maxThreads = mode.maxThreads});
      for (int i = 0; i < 100; ++i) {
        // In the pool of 4 at most four of these can be waiting at once, so most are still queued
        // when shutdown begins. They must run all the same, and their waitFor returns early
        // because the context is already cancelled.
        ASSERT_TRUE(group.spawn([&](Context ctx) {
          ++ran;
          ctx.waitFor(30s);  // cut short by shutdown
          std::this_thread::sleep_for(1ms);
          ++ended;
        }));
      }
      group.shutdown();
      EXPECT_EQ(ran, 100);
      EXPECT_EQ(ended, 100);
    }
    // Tasks that end through cancellation are not failures, so nothing is logged.
    EXPECT_EQ(log.text(), "");
  }
}

TEST(TaskGroup, TasksSeeTheGroupAndParentCancellation) {
  auto [parent, cancelParent] = WithCancel(Context::Background());
  TaskGroup group(Logger(), {.parent = parent});
  std::latch stopped(1);
  std::atomic<bool> canceled{false};
  ASSERT_TRUE(group.spawn([&](Context ctx) {
    ctx.wait();
    // Stored before the count-down, so the test thread sees it once the latch opens.
    canceled = is(*ctx.err(), ErrCanceled());
    stopped.count_down();
  }));
  cancelParent();
  // Ends without shutdown: the parent's end reaches the task.
  orbilune::testing::stopOnHang(orbilune::testing::arrives(stopped, "the task's end after its parent was cancelled"));
  EXPECT_TRUE(canceled);
  EXPECT_TRUE(group.context().isDone());
}

TEST(TaskGroup, ShutdownWaitsForATaskThatIgnoresCancellationAndNoLonger) {
  TaskGroup group{Logger()};
  // Both tasks must be running before the clock starts; otherwise the time taken to start them
  // would count as shutdown time.
  std::latch started(2);
  std::atomic<bool> stubbornEnded{false};
  ASSERT_TRUE(group.spawn([&](Context) {
    started.count_down();
    std::this_thread::sleep_for(200ms);
    stubbornEnded = true;
  }));
  // Would hold shutdown for 30 s if it were waited for rather than cancelled.
  ASSERT_TRUE(group.spawn([&](Context ctx) {
    started.count_down();
    ctx.waitFor(30s);
  }));
  orbilune::testing::stopOnHang(orbilune::testing::arrives(started, "both tasks' start"));
  const auto t0 = std::chrono::steady_clock::now();
  group.shutdown();
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_TRUE(stubbornEnded);
  // The 200 ms sleep began slightly before t0, so the bound is 150 ms. The upper bound of 5 s lies
  // far below the 30 s that an uncancelled wait would take.
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 5s);
}

TEST(TaskGroup, ExceptionIsLoggedAndTheGroupGoesOn) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    CapturedLog log;
    std::atomic<int> after{0};
    {
      TaskGroup group(log.logger(), {.maxThreads = mode.maxThreads});
      ASSERT_TRUE(group.spawn([](Context) { throw std::runtime_error("boom"); }));
      // An int is not a std::exception and has no what(), hence the "unknown exception" text in
      // the log.
      ASSERT_TRUE(group.spawn([](Context) { throw 42; }));
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(group.spawn([&](Context) { ++after; }));
    }
    // No shutdown call is needed here: the group's destructor at the end of the block waited for
    // the tasks.
    EXPECT_EQ(after, 3);
    const std::string text = log.text();
    EXPECT_NE(text.find(R"("level":"error","error":"boom")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("error":"unknown exception")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("message":"background task failed")"), std::string::npos) << text;
  }
}

TEST(TaskGroup, RefusesWorkOnceShutDown) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    TaskGroup group(Logger(), {.maxThreads = mode.maxThreads});
    // Starts as true, so a false at the end can come just from the refused spawn.
    std::atomic<bool> innerStarted{true};
    std::latch running(1);
    ASSERT_TRUE(group.spawn([&](Context ctx) {
      running.count_down();
      ctx.wait();
      // A task that reacts to shutdown by starting more work gets refused.
      innerStarted = group.spawn([](Context) {});
    }));
    // Shutdown must find the task already running, since its attempt to spawn is meant to come
    // after the cancellation.
    orbilune::testing::stopOnHang(orbilune::testing::arrives(running, "the task's start"));
    group.shutdown();
    EXPECT_FALSE(innerStarted);
    std::atomic<bool> ran{false};
    EXPECT_FALSE(group.spawn([&](Context) { ran = true; }));
    group.shutdown();  // a second call is harmless
    EXPECT_FALSE(ran);
  }
}

TEST(TaskGroup, PoolRunsAtMostItsThreadsAtOnce) {
  TaskGroup group(Logger(), {.maxThreads = 2});
  std::atomic<int> now{0};
  std::atomic<int> peak{0};
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(group.spawn([&](Context) {
      const int n = ++now;
      // Raises peak to n unless another thread has stored as much. A failed exchange reloads seen:
      // with n = 2 and seen = 1, a thread that stored 2 meanwhile makes seen 2 and ends the loop.
      for (int seen = peak; n > seen && !peak.compare_exchange_weak(seen, n);) {
      }
      std::this_thread::sleep_for(2ms);
      --now;
    }));
  }
  group.shutdown();
  // Exact on purpose: 3 would break the limit, and 1 would mean the second thread was not used
  // alongside the first.
  EXPECT_EQ(peak, 2);
}

TEST(TaskGroup, TasksSpawnedByTasksAreJoinedToo) {
  std::atomic<int> leaves{0};
  {
    TaskGroup group{Logger()};
    // The block must not end while tasks are still spawning, because a group that is shutting down
    // refuses work and leaves would be missing from the 10 x 10.
    std::latch spawned(10);
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(group.spawn([&](Context) {
        for (int j = 0; j < 10; ++j) {
          group.spawn([&](Context) {
            std::this_thread::sleep_for(1ms);
            ++leaves;
          });
        }
        spawned.count_down();
      }));
    }
    orbilune::testing::stopOnHang(orbilune::testing::arrives(spawned, "the ten spawning tasks' end"));
  }
  EXPECT_EQ(leaves, 100);
}

TEST(RunWithTimeout, ReturnsTheResultInTime) {
  TaskGroup group{Logger()};
  auto r = runWithTimeout<int>(group, Context::Background(), 30s, [](Context) -> Result<int> { return 7; });
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, 7);
  auto e = runWithTimeout<int>(group, Context::Background(), 30s,
                               [](Context) -> Result<int> { return fail("vendor down"); });
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message(), "vendor down");
}

TEST(RunWithTimeout, ReturnsAtTheDeadlineAndDropsTheLateResult) {
  CapturedLog log;
  // Holds the task back after its deadline until the caller has made its checks, so the late
  // return cannot slip in before them.
  std::latch release(1);
  std::atomic<bool> sawDeadline{false};
  std::atomic<bool> lateReturned{false};
  {
    TaskGroup group(log.logger());
    const auto t0 = std::chrono::steady_clock::now();
    auto r = runWithTimeout<std::string>(group, Context::Background(), 100ms, [&](Context ctx) -> Result<std::string> {
      ctx.wait();
      sawDeadline = is(*ctx.err(), ErrDeadlineExceeded());
      release.wait();  // the caller has returned by now
      lateReturned = true;
      return std::string(1 << 20, 'x');
    });
    const auto took = std::chrono::steady_clock::now() - t0;
    ASSERT_FALSE(r);
    EXPECT_TRUE(is(r.error(), ErrDeadlineExceeded())) << r.error().message();
    // 10 ms of slack below the 100 ms limit.
    EXPECT_GE(took, 90ms);
    EXPECT_FALSE(lateReturned);
    // Must come before the block ends: the group's destructor waits for the task, and the task
    // waits for this.
    release.count_down();
  }
  EXPECT_TRUE(sawDeadline);
  EXPECT_TRUE(lateReturned);
  EXPECT_EQ(log.text(), "");
}

TEST(RunWithTimeout, EndsWithTheCallerOrTheGroup) {
  TaskGroup group{Logger()};
  auto [ctx, cancel] = WithCancel(Context::Background());
  // The thread holds its own copy of cancel and calls it after 50 ms, when the main thread should
  // be blocked in the bounded call below.
  std::jthread canceller([&, cancel = cancel] {
    std::this_thread::sleep_for(50ms);
    cancel();
  });
  auto r = runWithTimeout<int>(group, ctx, 30s, [](Context c) -> Result<int> {
    c.wait();
    // Returns the context's own error, so the caller sees ErrCanceled whether the task's result or
    // the cancellation reaches it first.
    return fail(*c.err());
  });
  ASSERT_FALSE(r);
  EXPECT_TRUE(is(r.error(), ErrCanceled())) << r.error().message();

  // The owner shutting down while a caller waits ends the call too.
  std::atomic<bool> callerCanceled{false};
  // Shutdown must find the call under way. A call begun after shutdown also gives ErrCanceled, as
  // the refused one below shows, and would hide whether a waiting caller is released.
  std::latch waiting(1);
  std::jthread caller([&] {
    auto res = runWithTimeout<int>(group, Context::Background(), 30s, [&](Context c) -> Result<int> {
      waiting.count_down();
      c.wait();
      return fail(*c.err());
    });
    callerCanceled = !res && is(res.error(), ErrCanceled());
  });
  orbilune::testing::stopOnHang(orbilune::testing::arrives(waiting, "the bounded call's start"));
  group.shutdown();
  // Joining first makes it certain that callerCanceled has been written.
  caller.join();
  EXPECT_TRUE(callerCanceled);

  // The function would return 1 if it ran, so the error shows that the group turned the call away.
  auto refused = runWithTimeout<int>(group, Context::Background(), 30s, [](Context) -> Result<int> { return 1; });
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is(refused.error(), ErrCanceled()));
}

TEST(RunWithTimeout, AnExceptionBecomesTheCallersErrorAndIsLogged) {
  CapturedLog log;
  // Declared outside the block so it outlives the group, whose end makes sure the log line is
  // written before the text is read.
  Result<int> r;
  {
    TaskGroup group(log.logger());
    r = runWithTimeout<int>(group, Context::Background(), 30s,
                            [](Context) -> Result<int> { throw std::runtime_error("bad state"); });
  }
  ASSERT_FALSE(r);
  // The caller's error gains the prefix "task failed: ", while the log keeps the bare exception
  // text.
  EXPECT_EQ(r.error().message(), "task failed: bad state");
  EXPECT_NE(log.text().find(R"("error":"bad state")"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace orbilune::platform
