/*
 * Tests the task repository against a migrated SQLite database, mostly by storing tasks through
 * it, adjusting columns with plain SQL and comparing what it then returns or writes. Tasks move
 * from pending to running by a claim, and from there to completed, failed or back to pending. Time
 * columns hold two forms, Unix seconds from some writes and the driver's UTC text from others, so
 * several tests check which form is written or that both are read and compared alike. Plain SQL
 * reads show the stored value itself, before the repository has parsed it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "internal/repository/record_json.h"
#include "internal/repository/tests/repo_fixture.h"

namespace orbilune::repository::testing {
namespace {

using namespace std::chrono_literals;
using model::DateTime;
using model::RawJson;

// Tasks made by the helper share project "p" and differ only in id and priority, so a test's
// outcome depends on just what it sets.
class TaskRepo : public RepoTest {
 protected:
  Task enqueue(const std::string& id, int priority = 0) {
    // The payload is given because the repository refuses a task without one.
    Task t{.ID = id, .ProjectID = "p", .Type = "code", .Priority = priority,
           .Payload = RawJson("{}")};
    auto r = repos.tasks->Enqueue(ctx, t);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return t;
  }

  std::string text(const std::string& col, const std::string& id) {
    // A column name cannot be a bound parameter, so it is joined into the SQL, while the id is
    // bound.
    return column("SELECT " + col + " FROM tasks WHERE id = ?", {id}).bytes();
  }

  // A time relative to now in the text form that claims write; a negative offset lies in the past.
  static std::string driverText(std::chrono::system_clock::duration fromNow) {
    return DateTime(platform::systemClock()->now() + fromNow, 0s).driverText();
  }
};

TEST_F(TaskRepo, CreateKeepsEmptyStatusWhileEnqueueForcesPending) {
  // Create stores what it is given: the empty status stays empty and max_retries stays 0.
  Task plain{.ID = "plain", .ProjectID = "p", .Type = "code", .Payload = RawJson("{}")};
  ASSERT_TRUE(repos.tasks->Create(ctx, plain));
  EXPECT_EQ(text("status", "plain"), "");
  EXPECT_EQ(column("SELECT max_retries FROM tasks WHERE id = 'plain'").int64(), 0);

  // Enqueue overrides the "running" set here and writes back into the record, so the lines below
  // can use the ID and creation time it filled in.
  Task queued{.ProjectID = "p", .Type = "code", .Status = "running", .Payload = RawJson("{}")};
  ASSERT_TRUE(repos.tasks->Enqueue(ctx, queued));
  EXPECT_EQ(queued.Status, "pending");
  EXPECT_EQ(text("status", queued.ID), "pending");
  // Creation time is stored as Unix seconds, not as the driver's text.
  EXPECT_EQ(text("created_at", queued.ID), std::to_string(queued.CreatedAt.unix()));

  Task noPayload{.ProjectID = "p", .Type = "code"};
  EXPECT_FALSE(repos.tasks->Create(ctx, noPayload).has_value());
}

TEST_F(TaskRepo, ClaimsTakeHighestPriorityThenOldest) {
  enqueue("nine-new", 9);
  enqueue("five", 5);
  enqueue("nine-old", 9);
  // Tasks enqueued back to back can share a second, so distinct times are forced: nine-old gets
  // now - 2 and nine-new now - 1. nine-old was inserted last, so insertion order cannot produce
  // the expected result.
  const auto now = DateTime::nowUTC(*platform::systemClock()).unix();
  exec("UPDATE tasks SET created_at = ? WHERE id = 'nine-old'", {std::to_string(now - 2)});
  exec("UPDATE tasks SET created_at = ? WHERE id = 'nine-new'", {std::to_string(now - 1)});

  std::vector<std::string> order;
  for (int i = 0; i < 3; ++i) {
    auto t = repos.tasks->ClaimPending(ctx, "agent", 10);
    ASSERT_TRUE(t.has_value()) << t.error().message();
    EXPECT_EQ(t->Status, "running");
    EXPECT_EQ(t->AssigneeID, "agent");
    EXPECT_TRUE(t->StartedAt.has_value());
    order.push_back(t->ID);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"nine-old", "nine-new", "five"}));

  // The agent runs three tasks, well under its limit of 10, so this failure means that nothing is
  // left to claim rather than that the agent is full.
  auto none = repos.tasks->ClaimPending(ctx, "agent", 10);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "record not found");

  // The claim stamps the driver's UTC text, which reads back as a time.
  EXPECT_NE(text("started_at", "five").find("+00:00"), std::string::npos);
  EXPECT_TRUE(repos.tasks->GetByID(ctx, "five").value()->StartedAt.has_value());
}

TEST_F(TaskRepo, ClaimStopsAtTheLoadCap) {
  enqueue("r1");
  enqueue("r2");
  ASSERT_TRUE(repos.tasks->ClaimPending(ctx, "agent", 10));
  ASSERT_TRUE(repos.tasks->ClaimPending(ctx, "agent", 10));
  // Enqueued only after both claims, so that neither of them can take it.
  enqueue("waiting");

  struct Case {
    std::string agent;
    int maxLoad;
    bool claims;
  };
  // Load is the number of tasks the agent is running, and a claim needs it below the limit. With
  // two running, 2 of 2 is refused and 3 allows one more; a limit of 0 refuses even an idle agent.
  // The successful case comes last because it uses up the only pending task.
  for (const Case& c : {Case{"agent", 2, false}, Case{"idle", 0, false}, Case{"agent", 3, true}}) {
    auto t = repos.tasks->ClaimPending(ctx, c.agent, c.maxLoad);
    EXPECT_EQ(t.has_value(), c.claims) << c.agent << " max " << c.maxLoad;
    if (!t) {
      EXPECT_EQ(t.error().message(), "agent at max load");
      // Callers can test for this error by identity instead of by its text.
      EXPECT_TRUE(platform::is(t.error(), ErrAgentAtMaxLoad()));
      EXPECT_EQ(text("status", "waiting"), "pending");
    } else {
      EXPECT_EQ(t->ID, "waiting");
    }
  }
}

TEST_F(TaskRepo, ClaimSkipsAssignedPendingTasks) {
  enqueue("given");
  // Assigning to "" stores an empty string, not NULL. Claims take only tasks whose assignee is
  // NULL, so this one is passed over although it names nobody.
  ASSERT_TRUE(repos.tasks->AssignTo(ctx, "given", ""));
  EXPECT_FALSE(column("SELECT assignee_id FROM tasks WHERE id = 'given'").isNull());

  auto t = repos.tasks->ClaimPending(ctx, "agent", 5);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().message(), "record not found");
  EXPECT_EQ(text("status", "given"), "pending");
  EXPECT_EQ(text("assignee_id", "given"), "");
  EXPECT_TRUE(column("SELECT started_at FROM tasks WHERE id = 'given'").isNull());
  // Listing pending tasks does not look at the assignee, so a task that cannot be claimed is still
  // listed.
  EXPECT_EQ(repos.tasks->ListPending(ctx, 100).value().size(), 1u);
}

TEST_F(TaskRepo, ConcurrentClaimsTakeEachTaskOnce) {
  // Priorities cycle through 0, 1 and 2, so the threads compete for the same top task at each
  // moment.
  for (int i = 0; i < 20; ++i) enqueue("t" + std::to_string(i), i % 3);
  std::mutex mu;  // guards claimed and errors
  std::map<std::string, int> claimed;
  std::vector<std::string> errors;
  std::vector<std::thread> threads;
  for (int w = 0; w < 8; ++w) {
    threads.emplace_back([&, w] {
      for (;;) {
        // The limit of 100 is above the 20 tasks there are, so no thread can stop because of load.
        auto t = repos.tasks->ClaimPending(ctx, "agent-" + std::to_string(w), 100);
        // Locked only after the claim returns; taking it earlier would make the claims run one by
        // one and leave nothing to test.
        std::lock_guard lock(mu);
        if (!t) {
          // Running out of tasks is the normal end of a thread. Other errors, such as a busy
          // database, are kept for the check after the join.
          if (t.error().message() != "record not found") errors.push_back(t.error().message());
          return;
        }
        ++claimed[t->ID];
      }
    });
  }
  for (auto& t : threads) t.join();
  // The message is evaluated only when the expectation fails, and then the vector has a first
  // element.
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Twenty distinct ids, each counted once, show that no task was lost or handed out twice.
  EXPECT_EQ(claimed.size(), 20u);
  for (const auto& [id, n] : claimed) EXPECT_EQ(n, 1) << id;
  EXPECT_EQ(column("SELECT COUNT(*) FROM tasks WHERE status = 'running'").int64(), 20);
}

TEST_F(TaskRepo, UpdateStatusStampsOnlyExactStatuses) {
  struct Case {
    std::string status;
    bool started;
    bool completed;
  };
  // The status doubles as the task's id. "Running" with a capital is stored as given but stamps
  // nothing, because the match is exact.
  const std::vector<Case> cases = {{"running", true, false},  {"completed", false, true},
                                   {"failed", false, true},   {"Running", false, false},
                                   {"cancelled", false, false}};
  for (const auto& c : cases) {
    enqueue(c.status);
    ASSERT_TRUE(repos.tasks->UpdateStatus(ctx, c.status, c.status));
    EXPECT_EQ(text("status", c.status), c.status);
    const auto started = column("SELECT started_at FROM tasks WHERE id = ?", {c.status});
    const auto completed = column("SELECT completed_at FROM tasks WHERE id = ?", {c.status});
    EXPECT_EQ(!started.isNull(), c.started) << c.status;
    EXPECT_EQ(!completed.isNull(), c.completed) << c.status;
    for (const auto* v : {&started, &completed}) {
      if (!v->isNull()) {
        EXPECT_NE(v->bytes().find("+00:00"), std::string::npos) << v->bytes();  // driver's text
      }
    }
  }
  // An unknown id is not an error; the update simply touches no row.
  ASSERT_TRUE(repos.tasks->UpdateStatus(ctx, "missing", "running"));
}

TEST_F(TaskRepo, CompleteAndFailWriteTheirColumns) {
  enqueue("bare");
  ASSERT_TRUE(repos.tasks->Complete(ctx, "bare", RawJson()));
  // An empty result is stored as NULL, not as an empty string, and is then left out of the JSON.
  EXPECT_EQ(column("SELECT typeof(result) FROM tasks WHERE id = 'bare'").bytes(), "null");
  const Task bare = repos.tasks->GetByID(ctx, "bare").value().value();
  EXPECT_EQ(bare.Status, "completed");
  ASSERT_TRUE(bare.CompletedAt.has_value());
  // Complete writes Unix seconds here, whereas UpdateStatus stamps the same column with the
  // driver's text.
  EXPECT_EQ(text("completed_at", "bare"), std::to_string(bare.CompletedAt->unix()));
  EXPECT_EQ(toJson(bare).value().find("\"result\""), std::string::npos);

  enqueue("with");
  ASSERT_TRUE(repos.tasks->Complete(ctx, "with", RawJson(R"({"ok": [1, 2]})")));
  // The space after the colon and the comma must survive: the result is passed through byte for
  // byte, not parsed and written again.
  EXPECT_NE(toJson(repos.tasks->GetByID(ctx, "with").value().value()).value().find(R"("result":{"ok": [1, 2]})"),
            std::string::npos);

  enqueue("failed");
  ASSERT_TRUE(repos.tasks->Fail(ctx, "failed", ""));
  const Task failed = repos.tasks->GetByID(ctx, "failed").value().value();
  EXPECT_EQ(failed.Status, "failed");
  EXPECT_EQ(failed.Error, "");
  // An empty error is present, not absent, so the JSON keeps the field. A failed task can thus be
  // told from one with no error set.
  EXPECT_NE(toJson(failed).value().find(R"("error":"")"), std::string::npos);

  ASSERT_TRUE(repos.tasks->UpdateOutputAddress(ctx, "failed", "/out/a"));
  EXPECT_EQ(repos.tasks->GetByID(ctx, "failed").value()->OutputAddress, "/out/a");
}

TEST_F(TaskRepo, GetStaleComparesBothTimeForms) {
  struct Case {
    std::string id;
    std::string status;
    std::string startedAt;
    bool staleAt0;
    bool staleAt10m;
  };
  const auto secs = [](std::chrono::seconds fromNow) {
    // The duration converts to seconds, so -1h adds -3600.
    return std::to_string(DateTime::nowUTC(*platform::systemClock()).unix() + fromNow.count());
  };
  // A task is stale when it is running and started longer ago than the timeout. One started a
  // minute ago is stale at 0 but not at 10 minutes, a future start is stale at neither, and a
  // pending task is ignored however old. Each age appears in both forms and must give the same
  // answer.
  const std::vector<Case> cases = {
      {"text-old", "running", driverText(-1h), true, true},
      {"text-recent", "running", driverText(-1min), true, false},
      {"text-future", "running", driverText(1h), false, false},
      {"secs-old", "running", secs(-1h), true, true},
      {"secs-recent", "running", secs(-60s), true, false},
      {"secs-future", "running", secs(1h), false, false},
      {"pending-old", "pending", driverText(-1h), false, false},
  };
  for (const auto& c : cases) {
    enqueue(c.id);
    exec("UPDATE tasks SET status = ?, started_at = ? WHERE id = ?", {c.status, c.startedAt, c.id});
  }
  auto staleIds = [&](std::chrono::nanoseconds timeout) {
    std::set<std::string> out;
    auto stale = repos.tasks->GetStale(ctx, timeout);
    EXPECT_TRUE(stale.has_value());
    for (const auto& t : stale.value_or(std::vector<Task>{})) {
      // Both stored forms must also read back as a start time.
      EXPECT_TRUE(t.StartedAt.has_value()) << t.ID;
      out.insert(t.ID);
    }
    return out;
  };
  std::set<std::string> want0, want10;
  for (const auto& c : cases) {
    if (c.staleAt0) want0.insert(c.id);
    if (c.staleAt10m) want10.insert(c.id);
  }
  // A timeout of 0 takes the old and recent rows of both forms, four in all; 10 minutes leaves
  // just the two old ones.
  EXPECT_EQ(staleIds(0ns), want0);
  EXPECT_EQ(staleIds(10min), want10);
}

TEST_F(TaskRepo, UpdateStoresTheWholeRecordUnstamped) {
  // The queue's retry path: back to pending with no assignee and no start time.
  enqueue("retry");
  auto claimed = repos.tasks->ClaimPending(ctx, "agent", 1).value();
  claimed.Status = "pending";
  // Resetting the fields has to write NULL over the claimed values. If the assignee stayed, the
  // task could not be claimed again.
  claimed.AssigneeID.reset();
  claimed.StartedAt.reset();
  claimed.RetryCount = 1;
  const auto createdAt = claimed.CreatedAt;
  ASSERT_TRUE(repos.tasks->Update(ctx, claimed));
  EXPECT_EQ(claimed.CreatedAt, createdAt);
  EXPECT_TRUE(column("SELECT assignee_id FROM tasks WHERE id = 'retry'").isNull());
  EXPECT_TRUE(column("SELECT started_at FROM tasks WHERE id = 'retry'").isNull());
  EXPECT_EQ(column("SELECT retry_count FROM tasks WHERE id = 'retry'").int64(), 1);
  // The limit is 1, so this works only because the task no longer counts as running for the agent.
  EXPECT_EQ(repos.tasks->ClaimPending(ctx, "agent", 1).value().ID, "retry");

  Task fresh{.ID = "fresh", .ProjectID = "p", .Type = "code", .Payload = RawJson("{}")};
  // No row has this id yet, and Update inserts one. It does not stamp the creation time as Enqueue
  // does.
  ASSERT_TRUE(repos.tasks->Update(ctx, fresh));
  EXPECT_EQ(text("created_at", "fresh"), "0");  // zero time is stored as 0
}

TEST_F(TaskRepo, ListsOrderAndLimit) {
  enqueue("low", 1);
  enqueue("high", 5);
  enqueue("mid", 3);
  // Newest first would be low, high, mid, while highest priority first is high, mid, low, so each
  // list below shows which order it uses.
  exec("UPDATE tasks SET created_at = CASE id WHEN 'low' THEN '3000' WHEN 'high' THEN '2000' "
       "ELSE '1000' END");
  ASSERT_TRUE(repos.tasks->AssignTo(ctx, "mid", "bob"));
  ASSERT_TRUE(repos.tasks->AssignTo(ctx, "low", "bob"));
  auto ids = [](const std::vector<Task>& v) {
    std::vector<std::string> out;
    for (const auto& t : v) out.push_back(t.ID);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(repos.tasks->ListByProject(ctx, "p").value()), (V{"high", "mid", "low"}));
  EXPECT_EQ(ids(repos.tasks->ListByAssignee(ctx, "bob").value()), (V{"mid", "low"}));
  EXPECT_EQ(ids(repos.tasks->ListPending(ctx, 2).value()), (V{"high", "mid"}));
  // A limit of -1 means no limit, while 0 below returns nothing. Both empty lists are written as
  // [] and not as null.
  EXPECT_EQ(ids(repos.tasks->ListAll(ctx, -1).value()), (V{"low", "high", "mid"}));
  EXPECT_EQ(toJson(repos.tasks->ListAll(ctx, 0).value()).value(), "[]");
  EXPECT_EQ(toJson(repos.tasks->ListByProject(ctx, "none").value()).value(), "[]");
}

TEST_F(TaskRepo, ListAllTakesTheLaterOfTasksCreatedInOneSecondFirst) {
  for (const char* id : {"first", "second", "third"}) enqueue(id, 1);
  // With equal times and priorities, only the tie-break can decide. The limit applies after
  // sorting, so the earliest task is the one cut off.
  exec("UPDATE tasks SET created_at = '1000'");
  const auto newest = repos.tasks->ListAll(ctx, 2).value();
  std::vector<std::string> ids;
  for (const auto& t : newest) ids.push_back(t.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"third", "second"}));
}

TEST_F(TaskRepo, CreatedBetweenTakesEveryProjectInsideTheHalfOpenRange) {
  // The range [1000, 2000) in Unix seconds, as numbers and as driver text.
  const DateTime from = DateTime::fromUnix(1000, 0, 0), to = DateTime::fromUnix(2000, 0, 0);
  const struct {
    std::string id;
    std::string project;
    std::string createdAt;
    bool inside;
  } cases[] = {
      {"before", "p", "999", false},
      {"first", "", "1000", true},
      {"other-project", "run-1", "1500", true},
      {"last", "p", "1999", true},
      {"end", "p", "2000", false},
      {"text-inside", "p", DateTime::fromUnix(1200, 0, 0).driverText(), true},
      {"text-after", "p", DateTime::fromUnix(2500, 0, 0).driverText(), false},
  };
  std::vector<std::string> want;
  for (const auto& c : cases) {
    Task t{.ID = c.id, .ProjectID = c.project, .Type = "code", .Payload = RawJson("{}")};
    ASSERT_TRUE(repos.tasks->Create(ctx, t));
    exec("UPDATE tasks SET created_at = ? WHERE id = ?", {c.createdAt, c.id});
    if (c.inside) want.push_back(c.id);
  }
  auto got = repos.tasks->ListCreatedBetween(ctx, from, to);
  ASSERT_TRUE(got) << got.error().message();
  std::vector<std::string> ids;
  for (const auto& t : *got) ids.push_back(t.ID);
  // The order matters too: the text row for 1200 is expected last, after the number 1999, as in
  // the table of cases.
  EXPECT_EQ(ids, want);
  // A range that starts where it ends is empty, even though a task was created at exactly 2000.
  EXPECT_TRUE(repos.tasks->ListCreatedBetween(ctx, to, to).value().empty());
}

TEST_F(TaskRepo, JsonSplicesRawBytesAndLeavesOutAbsentFields) {
  // The payload's double space and its b-before-a key order would be lost if it were parsed and
  // written again.
  Task t{.ID = "j", .ProjectID = "p", .Type = "code", .Status = "pending", .MaxRetries = 3,
         .Payload = RawJson(R"({"b": 1,  "a": "x"})")};
  ASSERT_TRUE(repos.tasks->Create(ctx, t));
  const std::string stamp = t.CreatedAt.rfc3339();
  EXPECT_EQ(stamp.back(), 'Z');
  // Unset optional fields such as the assignee are left out, while zero numbers such as priority
  // are written.
  EXPECT_EQ(toJson(t).value(), R"({"id":"j","project_id":"p","type":"code","status":"pending","priority":0,)"
                       R"("retry_count":0,"max_retries":3,"payload":{"b": 1,  "a": "x"},)"
                       R"("created_at":")" + stamp + R"("})");

  Skill s{.ID = "s", .Name = "n"};
  // Skills differ from tasks here: an unset definition and creation time appear as null instead of
  // being left out.
  EXPECT_NE(toJson(s).value().find(R"("definition":null,"enabled":false,"created_at":null)"),
            std::string::npos);
  EXPECT_EQ(toJson(AgentSkill{.AgentID = "a", .SkillID = "s"}).value(), R"({"agent_id":"a","skill_id":"s"})");
}

}  // namespace
}  // namespace orbilune::repository::testing
