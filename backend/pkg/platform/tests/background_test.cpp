/*
 * Exercises Task and WorkerPool through what their threads leave behind. Task bodies block on
 * their context, so they can end only by cancellation, and the counters and flags are read after a
 * join wherever the result depends on the thread having finished.
 */
#include "pkg/platform/background.h"
#include "tests/harness/bounded_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>

namespace orbilune::platform {
namespace {

TEST(Task, DestructorCancelsAndJoins) {
  std::atomic<bool> sawCancel{false};
  {
    Task t = spawn(Context::Background(), [&](Context ctx) {
      ctx.wait();
      sawCancel = ctx.err().has_value() && is(*ctx.err(), ErrCanceled());
    });
    EXPECT_TRUE(t.joinable());
  }
  // Read after the Task's scope has closed; without the join in its destructor the flag might not
  // be set yet.
  EXPECT_TRUE(sawCancel);
}

TEST(Task, EndsWithItsParent) {
  auto [parent, cancel] = WithCancel(Context::Background());
  std::latch done(1);
  Task t = spawn(parent, [&](Context ctx) {
    ctx.wait();
    done.count_down();
  });
  cancel();
  // The bounded wait comes before cancelAndJoin, which would end the task by itself and hide a
  // parent that failed to pass its cancellation on.
  orbilune::testing::stopOnHang(orbilune::testing::arrives(done, "the task's end after its parent was cancelled"));
  t.cancelAndJoin();
  EXPECT_FALSE(t.joinable());
}

TEST(Task, MoveAssignmentStopsTheOldTask) {
  std::atomic<int> ended{0};
  auto body = [&](Context ctx) {
    ctx.wait();
    ++ended;
  };
  Task t = spawn(Context::Background(), body);
  t = spawn(Context::Background(), body);
  // The assignment returns only after the first body has ended; the second still waits on its own
  // context, so the count is exactly 1.
  EXPECT_EQ(ended, 1);
  t.cancelAndJoin();
  EXPECT_EQ(ended, 2);
}

TEST(WorkerPool, RunsEveryJobAndShutdownDrainsAndJoins) {
  std::atomic<int> ran{0};
  WorkerPool pool(4);
  EXPECT_EQ(pool.size(), 4u);
  for (int i = 0; i < 1000; ++i) pool.post([&] { ++ran; });
  // Jobs still queued at this point must run before shutdown returns, hence the full 1000 below.
  pool.shutdown();
  EXPECT_EQ(ran, 1000);
  pool.post([&] { ++ran; });  // dropped once stopped
  pool.shutdown();
  EXPECT_EQ(ran, 1000);
}

TEST(WorkerPool, JobsRunConcurrently) {
  WorkerPool pool(3);
  // The latch count equals the pool size, so every worker has to hold a job at the same moment to
  // get past it.
  std::latch allIn(3);
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) {
    pool.post([&] {
      allIn.arrive_and_wait();  // deadlocks unless three workers run at once
      ++ran;
    });
  }
  pool.shutdown();
  EXPECT_EQ(ran, 3);
}

TEST(WorkerPool, ThrowingJobDoesNotKillTheWorker) {
  // With a single worker, the second job can run only if the pool still works after the exception.
  WorkerPool pool(1);
  std::atomic<bool> after{false};
  pool.post([] { throw std::runtime_error("boom"); });
  pool.post([&] { after = true; });
  pool.shutdown();
  EXPECT_TRUE(after);
}

}  // namespace
}  // namespace orbilune::platform
