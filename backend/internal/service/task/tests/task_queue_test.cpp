/*
 * Runs a TaskQueue on a migrated database with a fake clock and compares up to three views of the
 * same task: its stored row, the queue's memory as seen through PeekPending and RunningCount, and
 * the calls made to the end callback. The queue tests put tasks in with Enqueue, and those about
 * an ending claim the task first, then let Complete, Fail or the time-out scanner end it. Moving
 * the fake clock sets creation order and makes running tasks stale without waiting for it. The
 * last test drives PriorityQueue alone, without database or callback.
 */
#include "internal/service/task/task_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "internal/service/tests/migrated_db.h"
#include "pkg/platform/clock.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::service::task {
namespace {

using namespace std::chrono_literals;
using model::Task;

// One call of the queue's callback. The error is kept as its message, so that it compares directly
// with a string.
struct Ended {
  Task task;
  std::optional<platform::Value> result;
  std::optional<std::string> error;
};

// Member order matters here: queue comes last, so it is destroyed first and its destructor shuts
// the scanner down while the repository, ended and endedMutex still exist.
class TaskQueueTest : public ::testing::Test {
 protected:
  const platform::Context ctx = platform::Context::Background();
  testing::MigratedDb db;
  std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  std::shared_ptr<repository::TaskRepository> repo = repository::NewTaskRepository(db.db, clock);

  std::mutex endedMutex;  // guards ended
  std::vector<Ended> ended;
  // A task enqueued with MaxRetries 0 takes the 3 from here, and one second of running makes a
  // task stale for the scanner.
  TaskQueue queue{repo, config::TaskConfig{.timeout_seconds = 1, .max_retries = 3},
                  [this](const Task& t, const std::optional<platform::Value>& result,
                         const std::optional<platform::Error>& err) {
                    // The scanner calls this from its own thread while the test may be reading
                    // ended.
                    std::lock_guard lk(endedMutex);
                    ended.push_back({t, result, err ? std::optional(err->message()) : std::nullopt});
                  }};

  // Leaving maxRetries at 0 gives the task the queue's configured 3. The pointer handed back is
  // the same object the queue holds.
  std::shared_ptr<Task> enqueue(const std::string& id, int priority, int maxRetries = 0) {
    auto t = std::make_shared<Task>();
    t->ID = id;
    t->ProjectID = "p1";
    t->Type = "code";
    t->Priority = priority;
    t->MaxRetries = maxRetries;
    t->Payload = std::string("{}");
    auto r = queue.Enqueue(ctx, t);
    EXPECT_TRUE(r) << r.error().message();
    return t;
  }

  // A failed read or a missing row fails the test but gives back an empty Task, so the caller's
  // next checks run without dereferencing nothing.
  Task row(const std::string& id) {
    auto got = repo->GetByID(ctx, id);
    EXPECT_TRUE(got && *got) << id;
    return got && *got ? **got : Task{};
  }

  // Gives back a copy made under the lock, so a test can look through it while the scanner may
  // still append.
  std::vector<Ended> endedSoFar() {
    std::lock_guard lk(endedMutex);
    return ended;
  }
};

TEST_F(TaskQueueTest, EnqueueStoresAPendingRowWithItsIdAndRetries) {
  struct Case {
    std::string id;
    int maxRetries;
    int wantRetries;
  };
  // In the first case the id is kept and 0 retries become the configured 3. In the second the
  // empty id is replaced by a 36-character UUID and the task's own 5 retries stand.
  for (const Case& c : {Case{"kept-id", 0, 3}, Case{"", 5, 5}}) {
    auto t = std::make_shared<Task>();
    t->ID = c.id;
    t->ProjectID = "p1";
    t->Type = "code";
    // Enqueue overwrites this status and the retry count below, so the row must show "pending" and
    // 0 whatever the caller had set.
    t->Status = "running";
    t->RetryCount = 2;
    t->MaxRetries = c.maxRetries;
    t->Payload = std::string("{}");
    ASSERT_TRUE(queue.Enqueue(ctx, t));
    if (c.id.empty()) {
      EXPECT_EQ(t->ID.size(), 36u);
    } else {
      EXPECT_EQ(t->ID, c.id);
    }
    const Task stored = row(t->ID);
    EXPECT_EQ(stored.Status, "pending");
    EXPECT_EQ(stored.MaxRetries, c.wantRetries) << c.id;
    EXPECT_EQ(stored.RetryCount, 0);
  }
}

TEST_F(TaskQueueTest, TheHeadIsTheMostUrgentAndAClaimTakesItOff) {
  // The later priority-5 task goes in first: the order is by creation, not arrival.
  clock->advance(10s);
  // Against the start time, five-later is created at +10 s, five-earlier and nine at +5 s. So nine
  // leads by priority alone, and the two fives are told apart by creation time.
  enqueue("five-later", 5);
  clock->advance(-5s);
  enqueue("five-earlier", 5);
  enqueue("nine", 9);
  ASSERT_TRUE(queue.PeekPending());
  EXPECT_EQ(queue.PeekPending()->ID, "nine");

  auto claimed = queue.ClaimPending(ctx, "agent-1", 2);
  ASSERT_TRUE(claimed) << claimed.error().message();
  ASSERT_TRUE(*claimed);
  EXPECT_EQ((*claimed)->ID, "nine");
  EXPECT_EQ((*claimed)->Status, "running");
  EXPECT_EQ((*claimed)->AssigneeID, "agent-1");
  EXPECT_EQ(queue.RunningCount(), 1u);
  // With nine gone the fives tie on priority, and the one created at +5 s goes ahead of the one at
  // +10 s although it was pushed second.
  EXPECT_EQ(queue.PeekPending()->ID, "five-earlier");
  EXPECT_EQ(row("nine").Status, "running");
}

TEST_F(TaskQueueTest, AClaimThatCannotBeMadeChangesNothing) {
  struct Case {
    bool withTask;
    int maxLoad;
    std::string wantError;
  };
  // The first claim finds no task at all. The second has one waiting, but with a limit of 0 even
  // an agent with nothing running is at its maximum.
  for (const Case& c : {Case{false, 1, "record not found"}, Case{true, 0, "agent at max load"}}) {
    if (c.withTask) enqueue("waiting", 1);
    auto claimed = queue.ClaimPending(ctx, "agent-1", c.maxLoad);
    ASSERT_FALSE(claimed);
    EXPECT_EQ(claimed.error().message(), c.wantError);
    EXPECT_EQ(queue.RunningCount(), 0u);
  }
  EXPECT_EQ(queue.PeekPending()->ID, "waiting");
  EXPECT_EQ(row("waiting").Status, "pending");
}

// Retries are counted after the first attempt, so 3 retries mean four claims: failures one to
// three put the task back with RetryCount 1, 2 and 3, and the fourth finds 3 < 3 false and ends
// it.
TEST_F(TaskQueueTest, FailRetriesThreeTimesThenFailsWithTheMessage) {
  enqueue("t1", 1);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(queue.ClaimPending(ctx, "agent-1", 1));
    ASSERT_TRUE(queue.Fail(ctx, "t1", platform::Error("boom")));
    const Task t = row("t1");
    EXPECT_EQ(t.Status, "pending");
    EXPECT_EQ(t.RetryCount, attempt);
    EXPECT_FALSE(t.AssigneeID);
    EXPECT_FALSE(t.StartedAt);
    EXPECT_FALSE(t.CompletedAt);
    EXPECT_EQ(queue.RunningCount(), 0u);
    ASSERT_TRUE(queue.PeekPending());
    EXPECT_EQ(queue.PeekPending()->ID, "t1");
  }
  // A retry is not an end, so the callback has not been called so far.
  EXPECT_TRUE(endedSoFar().empty());

  ASSERT_TRUE(queue.ClaimPending(ctx, "agent-1", 1));
  ASSERT_TRUE(queue.Fail(ctx, "t1", platform::Error("boom")));
  const Task t = row("t1");
  EXPECT_EQ(t.Status, "failed");
  EXPECT_EQ(t.Error, "boom");
  EXPECT_TRUE(t.CompletedAt);
  EXPECT_EQ(queue.RunningCount(), 0u);
  EXPECT_FALSE(queue.PeekPending());
  const auto calls = endedSoFar();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].task.ID, "t1");
  EXPECT_FALSE(calls[0].result);
  EXPECT_EQ(calls[0].error, "boom");
}

TEST_F(TaskQueueTest, TheScannerFailsStaleRunningTasks) {
  enqueue("has-retries", 2);
  enqueue("last-try", 1);
  // Only the row is changed, not the object in the queue's memory. That is enough because Fail
  // reads the retry count from the row: 3 < 3 is false, so this task ends at its first time-out.
  db.exec("UPDATE tasks SET retry_count = max_retries WHERE id = 'last-try'");
  // A limit of 5 lets the one agent hold both tasks at once.
  ASSERT_TRUE(queue.ClaimPending(ctx, "agent-1", 5));
  ASSERT_TRUE(queue.ClaimPending(ctx, "agent-1", 5));
  clock->advance(2s);  // both now started longer ago than the 1 s time-out

  auto [scanCtx, stop] = platform::WithCancel(ctx);
  queue.StartTimeoutScanner(scanCtx, 1s);
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  // A scan writes the rows before it reports the ended task, and may reach
  // either task first: wait for all it does, not for the first row alone.
  const auto scanned = [&] {
    return row("last-try").Status == "failed" && row("has-retries").Status == "pending" && !endedSoFar().empty();
  };
  // This wait is in real time, unlike the task ages. If the scan never finishes its work, the loop
  // gives up after 15 s and the checks below fail instead of the test hanging.
  while (!scanned() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  stop();

  const Task retried = row("has-retries");
  EXPECT_EQ(retried.Status, "pending");
  EXPECT_EQ(retried.RetryCount, 1);
  EXPECT_FALSE(retried.AssigneeID);
  const Task failed = row("last-try");
  EXPECT_EQ(failed.Status, "failed");
  EXPECT_EQ(failed.Error, "context deadline exceeded");
  const auto calls = endedSoFar();
  // Only last-try is reported, since has-retries went back to pending.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].error, "context deadline exceeded");
}

TEST_F(TaskQueueTest, CompleteStoresTheResultAndReportsTheRowReadBack) {
  struct Case {
    std::string id;
    std::optional<platform::Value> result;
    std::optional<std::string> wantStored;
  };
  platform::Value map = platform::Value::map();
  map.set("answer", 42);
  map.set("note", "ok");
  for (const Case& c : {Case{"with", map, R"({"answer":42,"note":"ok"})"}, Case{"without", std::nullopt, std::nullopt}}) {
    enqueue(c.id, 1);
    ASSERT_TRUE(queue.ClaimPending(ctx, "agent-1", 1));
    // Complete reads the row again after storing the result, which is why the callback's task
    // already says "completed".
    ASSERT_TRUE(queue.Complete(ctx, c.id, c.result));
    const Task t = row(c.id);
    EXPECT_EQ(t.Status, "completed");
    EXPECT_EQ(static_cast<const std::optional<std::string>&>(t.Result), c.wantStored) << c.id;
    // ended grows over both cases, so only its last entry belongs to this one.
    const auto calls = endedSoFar();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().task.ID, c.id);
    EXPECT_EQ(calls.back().task.Status, "completed");
    EXPECT_EQ(calls.back().result.has_value(), c.result.has_value());
    EXPECT_FALSE(calls.back().error);
    EXPECT_EQ(queue.RunningCount(), 0u);
  }
}

// The value is checked before the first write, so a refusal leaves the row running, the task
// counted as running and the callback uncalled.
TEST_F(TaskQueueTest, CompleteWithAResultJsonCannotHoldChangesNothing) {
  enqueue("t1", 1);
  ASSERT_TRUE(queue.ClaimPending(ctx, "agent-1", 1));
  platform::Value bad = platform::Value::map();
  bad.set("x", std::nan(""));
  auto done = queue.Complete(ctx, "t1", bad);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "json: unsupported value: NaN");
  EXPECT_EQ(row("t1").Status, "running");
  EXPECT_EQ(queue.RunningCount(), 1u);
  EXPECT_TRUE(endedSoFar().empty());
}

TEST_F(TaskQueueTest, UpdateOutputAddressWritesTheRow) {
  enqueue("t1", 1);
  ASSERT_TRUE(queue.UpdateOutputAddress(ctx, "t1", "/out/t1.md"));
  EXPECT_EQ(row("t1").OutputAddress, "/out/t1.md");
}

// The heap keeps its order and its position table through removals from
// any place, so the ids come out most urgent first.
TEST(PriorityQueue, RemovalByIdKeepsTheOrder) {
  PriorityQueue q;
  std::vector<std::pair<int, int>> kept;  // (priority, created second)
  for (int i = 0; i < 40; ++i) {
    auto t = std::make_shared<Task>();
    t->ID = "t" + std::to_string(i);
    // Priorities run from 0 to 4 with eight tasks each. As 13 and 40 share no factor, the 40
    // creation seconds all differ, so no two tasks tie and the expected order is unique. Task 3,
    // for example, gets priority 1 and second 1039.
    t->Priority = (i * 7) % 5;
    t->CreatedAt = model::DateTime::fromUnix(1000 + ((i * 13) % 40));
    q.push(t);
    if (i % 3 != 0) kept.emplace_back(t->Priority, static_cast<int>(t->CreatedAt.unix()));
  }
  // Takes out 14 tasks from places all over the heap and leaves 26. The unknown id after them must
  // change nothing.
  for (int i = 0; i < 40; i += 3) q.remove("t" + std::to_string(i));
  q.remove("unknown");
  EXPECT_EQ(q.size(), kept.size());
  EXPECT_FALSE(q.contains("t0"));

  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  // Emptying the heap from its head checks the order after each removal, and contains checks that
  // the position table still knows the head's id after all the moves.
  for (const auto& [priority, created] : kept) {
    const auto head = q.peek();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->Priority, priority);
    EXPECT_EQ(head->CreatedAt.unix(), created);
    ASSERT_TRUE(q.contains(head->ID));
    q.remove(head->ID);
  }
  EXPECT_FALSE(q.peek());
}

}  // namespace
}  // namespace orbilune::service::task
