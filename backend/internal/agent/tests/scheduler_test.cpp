/*
 * Drives the scheduler with a real registry, task table and queue, and checks which row an agent
 * receives and how its load changes. Submitting stores a row and tries to place it; a placed row
 * is marked running and handed to the agent's registered runtime. RecordingRuntime stands at that
 * end and lets a test wait for the handover. Agents and runtimes have to be registered before the
 * submit that should reach them. The remaining tests cover an agent's release, requests arriving
 * as websocket frames, a full queue and a closed scheduler.
 */
#include "internal/agent/scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/repository/repositories.h"
#include "internal/service/tests/migrated_db.h"
#include "pkg/websocket/ws_message.h"

namespace orbilune::agent {
namespace {

using namespace std::chrono_literals;

struct Handed {
  std::string taskID, projectID, taskType, payload;
};

// Stands in for an agent's runtime and keeps what it is handed. The lock and the condition
// variable let a test wait for a handover made on another thread.
class RecordingRuntime final : public TaskHandler {
 public:
  platform::Result<void> HandleTask(const std::string& taskID, const std::string& projectID,
                                    const std::string& taskType, const std::string& payload) override {
    std::lock_guard lk(mu_);
    handed_.push_back({taskID, projectID, taskType, payload});
    cv_.notify_all();
    return {};
  }
  std::vector<Handed> waitFor(std::size_t n) {
    std::unique_lock lk(mu_);
    // Gives up after 10 seconds and returns whatever has arrived, possibly fewer than n, so
    // callers check the size before indexing. The predicate covers a handover that happened before
    // the wait began.
    cv_.wait_for(lk, 10s, [&] { return handed_.size() >= n; });
    return handed_;
  }

 private:
  std::mutex mu_;  // guards handed_
  std::condition_variable cv_;
  std::vector<Handed> handed_;
};

class SchedulerTest : public ::testing::Test {
 protected:
  // The registry comes first because the scheduler is given a pointer to it. Both send their plain
  // log lines to the same list, which plainCount searches.
  SchedulerTest() {
    registry = NewAgentRegistry({.db = db.db,
                                 .agents = repos.agents,
                                 .agentSkills = repos.agentSkills,
                                 .projectAgents = repos.projectAgents, .clock = platform::systemClock(),
                                 .plainLog = [this](std::string_view l) { plain(l); }});
    scheduler = NewScheduler({.registry = registry,
                              .taskRepo = repos.tasks,
                              .taskQ = queue,
                              .logger = quiet,
                              .plainLog = [this](std::string_view l) { plain(l); }});
  }

  void agent(const std::string& id, std::vector<std::string> skills, int maxLoad = 2) {
    auto r = registry->Register(ctx, AgentInfo{.ID = id, .Name = id, .Status = "online", .MaxLoad = maxLoad,
                                               .Skills = std::move(skills)});
    ASSERT_TRUE(r) << r.error().message();
  }
  // Leaves the ID unset. Tests read it from the same object after the task has been stored.
  std::shared_ptr<model::Task> task(const std::string& type, int priority, const std::string& payload = "{}") {
    auto t = std::make_shared<model::Task>();
    t->ProjectID = "p1";
    t->Type = type;
    t->Priority = priority;
    t->Payload = payload;
    return t;
  }
  model::Task row(const std::string& id) {
    auto got = repos.tasks->GetByID(ctx, id);
    EXPECT_TRUE(got && *got) << id;
    // A missing row records a failure and yields an empty task, so the caller can go on without
    // dereferencing nothing.
    return got && *got ? **got : model::Task{};
  }
  int plainCount(const std::string& part) {
    std::lock_guard lk(plainMutex);
    int n = 0;
    // Adds 1 for each line that contains the text, however often it occurs in that line.
    for (const auto& l : plainLines) n += l.find(part) != std::string::npos;
    return n;
  }
  void plain(std::string_view line) {
    std::lock_guard lk(plainMutex);
    plainLines.emplace_back(line);
  }

  const platform::Context ctx = platform::Context::Background();
  const platform::Logger quiet{std::make_shared<platform::LogSink>(stdout, platform::Level::Warn)};
  service::testing::MigratedDb db;
  repository::Repositories repos = repository::makeRepositories(db.db, platform::systemClock());
  std::shared_ptr<service::task::TaskQueue> queue = std::make_shared<service::task::TaskQueue>(
      repos.tasks, config::TaskConfig{.timeout_seconds = 300, .max_retries = 3});
  // Declared before the registry and the scheduler, so they are destroyed after them. The log
  // callbacks of those two use this mutex and list and must not outlive them.
  std::mutex plainMutex;  // guards plainLines
  std::vector<std::string> plainLines;
  std::shared_ptr<AgentRegistry> registry;
  std::shared_ptr<Scheduler> scheduler;
};

TEST_F(SchedulerTest, WithARuntimeTheClaimedRowRunsAndIsHandedOver) {
  agent("coder", {"coding"});
  auto runtime = std::make_shared<RecordingRuntime>();
  scheduler->RegisterRuntime("coder", runtime);
  // A more urgent row that waited already: the claim takes it, not the new one.
  auto waiting = task("code", 9, R"({"description":"old"})");
  // Goes straight into the table, past the scheduler, so nothing tries to place it until the
  // submit below.
  ASSERT_TRUE(repos.tasks->Enqueue(ctx, *waiting));

  auto submitted = task("code", 5);
  // This submit brings the agent into play, but the claim takes the most urgent row: priority 9
  // beats the new task's 5, and the new one stays pending.
  ASSERT_TRUE(scheduler->Submit(ctx, submitted));
  const auto handed = runtime->waitFor(1);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].taskID, waiting->ID);
  EXPECT_EQ(handed[0].projectID, "p1");
  EXPECT_EQ(handed[0].taskType, "code");
  EXPECT_EQ(handed[0].payload, R"({"description":"old"})");

  const model::Task claimed = row(waiting->ID);
  EXPECT_EQ(claimed.Status, "running");
  EXPECT_EQ(claimed.AssigneeID, "coder");
  EXPECT_TRUE(claimed.StartedAt);
  EXPECT_EQ(row(submitted->ID).Status, "pending");
  // The load is raised in memory and in the database. At 1 of 2 the agent has room left and stays
  // online.
  EXPECT_EQ(registry->GetAgent("coder")->CurrentLoad, 1);
  EXPECT_EQ(db.count("SELECT current_load FROM agents WHERE id = 'coder'"), 1);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM agents WHERE id = 'coder' AND status = 'online'"), 1);
}

TEST_F(SchedulerTest, WithoutARuntimeNothingIsClaimedAndTheLoadStays) {
  agent("coder", {"coding"});
  scheduler->Start(ctx);
  auto submitted = task("code", 5);
  ASSERT_TRUE(scheduler->Submit(ctx, submitted));
  // The agent fits on the submit's try and on the dispatch loop's.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Polls because the dispatch loop runs on its own thread. The deadline keeps a missing second
  // attempt from hanging the test; the check after the loop then fails instead.
  while (plainCount("selected agent_id=coder") < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(plainCount("selected agent_id=coder"), 2);

  const model::Task stored = row(submitted->ID);
  // An agent that fits but has no runtime must leave no trace: the row keeps its status and has no
  // assignee, and the agent's load stays 0.
  EXPECT_EQ(stored.Status, "pending");
  EXPECT_FALSE(stored.AssigneeID);
  EXPECT_EQ(registry->GetAgent("coder")->CurrentLoad, 0);
  EXPECT_EQ(registry->GetAgent("coder")->Status, "online");
  EXPECT_EQ(db.count("SELECT current_load FROM agents WHERE id = 'coder'"), 0);
  EXPECT_EQ(queue->RunningCount(), 0u);
}

TEST_F(SchedulerTest, ATaskTypeAsksItsAgentForTheMatchingSkill) {
  struct Case {
    std::string type;
    std::vector<std::string> skills;
    bool chosen;
  };
  // "research" and "chat" need a skill of the same name, while "code" needs "coding", compared
  // with case, so "Coding" does not fit. "review" asks for no skill and takes an agent that has
  // none.
  for (const Case& c : {
           Case{"research", {}, false},
           Case{"research", {"research"}, true},
           Case{"chat", {"coding"}, false},
           Case{"chat", {"chat"}, true},
           Case{"code", {"Coding"}, false},
           Case{"review", {}, true},
       }) {
    const std::string id = c.type + "-agent-" + std::to_string(c.skills.size()) + (c.chosen ? "y" : "n");
    agent(id, c.skills);
    scheduler->RegisterRuntime(id, std::make_shared<RecordingRuntime>());
    auto t = task(c.type, 1);
    ASSERT_TRUE(repos.tasks->Enqueue(ctx, *t));
    auto picked = scheduler->ScheduleTask(ctx, *t);
    // Two layers: the outer result tells whether scheduling worked at all, the inner optional
    // whether an agent was found. Finding none is not an error.
    ASSERT_TRUE(picked) << picked.error().message();
    EXPECT_EQ(picked->has_value(), c.chosen) << id;
    EXPECT_EQ(row(t->ID).Status, c.chosen ? "running" : "pending") << id;
    // Removes the agent and the rows so that the next case cannot match or claim what this one
    // left behind.
    ASSERT_TRUE(registry->Unregister(ctx, id));
    db.exec("DELETE FROM tasks");
  }
}

TEST_F(SchedulerTest, ReleaseAgentLowersTheLoadAndDispatchesWhatWaits) {
  agent("coder", {"coding"}, 1);
  auto runtime = std::make_shared<RecordingRuntime>();
  scheduler->RegisterRuntime("coder", runtime);
  // With a maximum load of 1 this fills the agent, so the submit below finds no room and the task
  // stays pending.
  registry->UpdateLoad("coder", 1);  // busy with work the table does not show
  auto waiting = task("code", 1);
  ASSERT_TRUE(scheduler->Submit(ctx, waiting));
  EXPECT_EQ(row(waiting->ID).Status, "pending");

  // Brings the load from 1 back to 0 and then looks for waiting work, which is how the task is
  // handed over without a second submit.
  scheduler->ReleaseAgent(ctx, "coder");
  const auto handed = runtime->waitFor(1);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].taskID, waiting->ID);
  EXPECT_EQ(row(waiting->ID).Status, "running");

  // Makes the next dispatch fail. ReleaseAgent returns nothing, so the log line is where the
  // failure shows.
  db.exec("DROP TABLE tasks");
  scheduler->ReleaseAgent(ctx, "coder");
  EXPECT_EQ(plainCount("[scheduler] dispatch_pending error: "), 1);
}

TEST_F(SchedulerTest, TheIntakeStoresOnlyRequestsWithProjectAndType) {
  struct Case {
    std::optional<std::string> payload;
    bool stored;
  };
  // A missing payload, an array, a priority of the wrong type and a missing project or type all
  // store nothing. The last case is accepted although its key is spelled Project_ID, so key case
  // is ignored there.
  for (const Case& c : {
           Case{std::nullopt, false},
           Case{"[1]", false},
           Case{R"({"project_id":"p1","priority":"high","type":"code"})", false},
           Case{R"({"type":"code","priority":5})", false},
           Case{R"({"project_id":"p1","priority":5})", false},
           Case{R"({"Project_ID":"p1","type":"code","priority":5,"payload":{"k":[1, 2]}})", true},
       }) {
    db.exec("DELETE FROM tasks");
    websocket::WSMessage frame{.Type = "task", .Room = "p1", .Payload = c.payload};
    scheduler->routeTaskToScheduler("client-1", frame);
    auto rows = repos.tasks->ListAll(ctx, 10);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), c.stored ? 1u : 0u) << c.payload.value_or("(none)");
    if (c.stored) {
      const model::Task& t = rows->front();
      EXPECT_EQ(t.ProjectID, "p1");
      EXPECT_EQ(t.Type, "code");
      EXPECT_EQ(t.Priority, 5);
      EXPECT_EQ(t.Status, "pending");
      // 36 characters is the length of a UUID in text form.
      EXPECT_EQ(t.ID.size(), 36u);
      // The inner payload is stored as the text that was sent: the space in [1, 2] survives, which
      // parsing and writing it again could lose.
      EXPECT_EQ(t.Payload, model::RawJson(R"({"k":[1, 2]})"));
    }
  }
}

TEST_F(SchedulerTest, SubmittingNeverWaitsAndAfterCloseStillStores) {
  // No agent fits and no loop takes from the queue: it fills, then drops.
  for (std::size_t i = 0; i < Scheduler::kQueueCapacity + 10; ++i) {
    ASSERT_TRUE(scheduler->Submit(ctx, task("code", 1)));
  }
  scheduler->Start(ctx);
  scheduler->Close();
  auto late = task("code", 1);
  ASSERT_TRUE(scheduler->Submit(ctx, late));
  EXPECT_EQ(row(late->ID).Status, "pending");
  // A null task is accepted and stores nothing.
  EXPECT_TRUE(scheduler->Submit(ctx, nullptr));
  // The capacity plus 10 from the loop plus the late one makes 11 over; the null submit adds no
  // row.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM tasks WHERE status = 'pending'"),
            static_cast<int64_t>(Scheduler::kQueueCapacity + 11));
}

}  // namespace
}  // namespace orbilune::agent
