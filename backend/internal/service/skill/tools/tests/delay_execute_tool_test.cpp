/*
 * Checks that DelayExecuteTool waits for the requested time and that its context can cut the wait
 * short. Short delays run in real time, while hour-long ones run on a fake steady clock, with the
 * tool on another thread and the test moving the clock. In those tests the tool must already be
 * waiting before the clock moves or the context is cancelled. An interrupted wait returns the
 * context's error, together with a result map.
 */
#include "internal/service/skill/tools/delay_execute_tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "internal/service/skill/tools/tool_result.h"
#include "pkg/platform/steady_clock.h"
#include "tests/harness/bounded_wait.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;
using namespace std::chrono_literals;

TEST(DelayExecute, WaitsSecondsPlusMillis) {
  struct Case {
    Value::Map params;
    int64_t waitMs;
  };
  // Seconds and milliseconds are added: 1 and 500 give 1500. A value that does not count
  // contributes 0 and is not an error, so 1.0 seconds with -5 milliseconds does not wait.
  const Case cases[] = {
      {{}, 0},
      {{{"delay_seconds", int64_t{1}}, {"delay_millis", int64_t{500}}}, 1500},
      {{{"delay_seconds", 1.0}, {"delay_millis", int64_t{-5}}}, 0},  // a double and a negative count as 0
      {{{"delay_millis", int64_t{20}}}, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.waitMs);
    const auto start = std::chrono::steady_clock::now();
    const auto got = DelayExecuteTool{}.Execute(platform::Context::Background(), c.params);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, Value(Value::Map{{"delayed", true}, {"wait_time", c.waitMs}, {"executed", false}}));
    // Only a lower bound is checked, because a busy machine may wake the thread late.
    EXPECT_GE(took, std::chrono::milliseconds(c.waitMs));
  }
}

TEST(DelayExecute, AShorterContextEndsTheWaitWithItsError) {
  auto [ctx, cancel] = platform::WithTimeout(platform::Context::Background(), 50ms);
  const auto start = std::chrono::steady_clock::now();
  const auto got = DelayExecuteTool{}.Execute(ctx, {{"delay_seconds", int64_t{30}}});
  // The bound lies far above the 50 ms deadline and well below the 30 s delay, so a slow machine
  // does not fail the test but an ignored deadline does.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);  // ended by the context, not the delay
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "context deadline exceeded");
  EXPECT_TRUE(platform::is(got.error(), platform::ErrDeadlineExceeded()));
  const auto* both = platform::as<ResultWithError>(got.error());
  ASSERT_NE(both, nullptr);
  // An interrupted wait reports a wait_time of 0, not the time that had passed.
  EXPECT_EQ(both->result, Value(Value::Map{{"delayed", false}, {"wait_time", int64_t{0}}, {"executed", false}}));
  cancel();
}

// An hour's delay on a fake steady clock: it holds until the clock has moved
// the whole hour, then answers as a real wait would, with no real waiting.
TEST(DelayExecute, AnHourOnAFakeSteadyClockEndsWhenTheClockHasMovedAnHour) {
  const auto realStart = std::chrono::steady_clock::now();
  const auto clock = std::make_shared<platform::FakeSteadyClock>();
  auto delayed = std::async(std::launch::async, [&] {
    return DelayExecuteTool(clock).Execute(platform::Context::Background(), {{"delay_seconds", int64_t{3600}}});
  });
  // The clock may move only once the tool is waiting on it. Time added earlier would not count
  // towards the delay, and the two advances would no longer add up to the hour.
  clock->awaitWaiters(1);
  clock->advance(3599s);
  // This short real wait gives a tool that wakes too early the chance to show itself; it cannot
  // make a correct one fail.
  EXPECT_EQ(delayed.wait_for(20ms), std::future_status::timeout) << "a second of the hour is left";
  clock->advance(1s);
  const auto got = orbilune::testing::awaitAsync(delayed, "the end of the hour's wait");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*got, Value(Value::Map{{"delayed", true}, {"wait_time", int64_t{3'600'000}}, {"executed", false}}));
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, 1min) << "the hour passed on the fake clock only";
}

TEST(DelayExecute, OnAFakeSteadyClockACancelledContextStillEndsTheWait) {
  const auto clock = std::make_shared<platform::FakeSteadyClock>();
  auto [ctx, cancel] = platform::WithCancel(platform::Context::Background());
  // The init capture gives the task its own copy of ctx, which comes from a structured binding;
  // the rest is captured by reference and outlives the task.
  auto delayed = std::async(std::launch::async, [&, ctx = ctx] {
    return DelayExecuteTool(clock).Execute(ctx, {{"delay_seconds", int64_t{3600}}});
  });
  clock->awaitWaiters(1);
  // The fake clock is never advanced in this test, so the cancellation is the only thing that can
  // end the wait.
  cancel();
  const auto got = orbilune::testing::awaitAsync(delayed, "the cancelled wait's end");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "context canceled");
}

}  // namespace
}  // namespace orbilune::service::skill::tools
