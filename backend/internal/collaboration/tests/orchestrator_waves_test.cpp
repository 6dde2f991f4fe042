// The waves of a run over real layers: which tasks run together, what each
// verdict does, how re-plans are merged and bounded, and how a fault in one
// worker stays with its task.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/collaboration/orchestrator.h"
#include "internal/collaboration/tests/orchestrator_rig.h"

namespace orbilune::collaboration {
namespace {

using json = nlohmann::ordered_json;
using testing::OrchestratorRig;
using testing::planJson;

// A manual verification can't pass by itself; each check ends in "task requires manual review".
// That gives the tests a task that keeps failing without a judge script.
const json kManual = {{"type", "manual"}};

// "type:message" of each event, to read a run's course at a glance.
std::vector<std::string> course(const std::vector<json>& events) {
  // There is one entry per event in the same order, so a position found in this list can be used
  // directly as an index into events. Several tests below depend on that.
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e["type"].get<std::string>() + ":" + e["data"].value("message", ""));
  return out;
}

// Returns the size of the list when the item isn't there. Comparing the result with size() is
// therefore the test for presence, and it should come before the result is used as an index.
std::size_t indexOf(const std::vector<std::string>& items, const std::string& item) {
  return static_cast<std::size_t>(std::find(items.begin(), items.end(), item) - items.begin());
}

// Holds every code request until n have arrived (or a deadline passed).
struct Barrier {
  explicit Barrier(int n) : n(n) {}
  void arriveAndWait() {
    std::unique_lock lk(mu);
    ++arrived;
    cv.notify_all();
    // The predicate covers both spurious wake-ups and a last arrival that notified before this
    // thread began to wait. The deadline matters when tasks don't run together: the first request
    // would otherwise wait forever, whereas now it goes on and the assertions fail.
    cv.wait_for(lk, std::chrono::seconds(10), [&] { return arrived >= n; });
  }
  const int n;
  int arrived = 0;
  std::mutex mu;
  std::condition_variable cv;
};

// The first plan has three tasks with no dependencies, which must all start before a verdict
// falls. The second is the chain a, b, c, where each task may start only after the one before it
// has been verified.
TEST(Waves, IndependentTasksRunInOneWaveAndAChainInOneWaveEach) {
  {
    OrchestratorRig rig;
    rig.scripts.plan = [] { return planJson({{"a", {}}, {"b", {}}, {"c", {}}}); };
    // Shared ownership keeps the barrier alive for as long as the script holds it, whichever
    // worker calls last.
    auto barrier = std::make_shared<Barrier>(3);
    rig.scripts.code = [barrier](const std::string&) {
      // No code reply is given until all three requests are in. Were the tasks run one by one, a
      // would pass its verification after the deadline while b hadn't started, and the start
      // checks below would fail.
      barrier->arriveAndWait();
      return platform::Result<llm::ChatResponse>(llm::ChatResponse{.Content = testing::codeReply()});
    };
    rig.run();
    ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));
    EXPECT_EQ(barrier->arrived, 3);
    const auto c = course(rig.broadcaster->events());
    // Takes the earlier of a's and b's verdicts, since workers of one wave may finish in either
    // order.
    const std::size_t firstVerify = indexOf(c, "collab_verify:✅ 【任务a】验收通过") < indexOf(c, "collab_verify:✅ 【任务b】验收通过")
                                        ? indexOf(c, "collab_verify:✅ 【任务a】验收通过")
                                        : indexOf(c, "collab_verify:✅ 【任务b】验收通过");
    for (const char* id : {"a", "b", "c"}) {
      const auto start = indexOf(c, std::string("collab_execute:🔧 **@(未分配)** 开始执行【任务") + id + "】...\n> 做 " + id);
      ASSERT_LT(start, c.size()) << id;
      EXPECT_LT(start, firstVerify) << id;
      EXPECT_LT(indexOf(c, std::string("collab_verify:✅ 【任务") + id + "】验收通过"), c.size()) << id;
    }
  }
  {
    OrchestratorRig rig;
    rig.scripts.plan = [] { return planJson({{"a", {}}, {"b", {"a"}}, {"c", {"b"}}}); };
    rig.run();
    ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));
    const auto c = course(rig.broadcaster->events());
    // The verdict on a must come before b's start, not just before b's end; that is what puts them
    // in separate waves.
    EXPECT_LT(indexOf(c, "collab_verify:✅ 【任务a】验收通过"), indexOf(c, "collab_execute:🔧 **@(未分配)** 开始执行【任务b】...\n> 做 b"));
    EXPECT_LT(indexOf(c, "collab_verify:✅ 【任务b】验收通过"), indexOf(c, "collab_execute:🔧 **@(未分配)** 开始执行【任务c】...\n> 做 c"));
    EXPECT_LT(indexOf(c, "collab_verify:✅ 【任务c】验收通过"), c.size());
    EXPECT_EQ(rig.broadcaster->events().back()["data"]["report"]["status"], "success");
  }
}

// One agent with room for one task serves a chain of two. It can take b only if a's turn has given
// the place back, so a reservation that leaked would show as a missing dispatch.
TEST(Waves, AnAgentIsDispatchedReservedAndFreedAgainForTheNextWave) {
  OrchestratorRig rig;
  ASSERT_TRUE(rig.registry->Register(platform::Context::Background(),
                                     agent::AgentInfo{.ID = "frontend", .Name = "前端", .Status = "online", .MaxLoad = 1,
                                                      .Skills = {"code_executor", "file_reader"}}));
  rig.scripts.plan = [] { return planJson({{"a", {}}, {"b", {"a"}}}); };
  const std::string id = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));
  const auto events = rig.broadcaster->events();
  const auto c = course(events);
  // A task without dependencies and one whose predecessors are done are announced with different
  // words, so the texts for a and b differ beyond the name.
  const auto rootDispatch = indexOf(c, "collab_dispatch:📢 任务【任务a】分配给 **@前端**");
  ASSERT_LT(rootDispatch, c.size());
  EXPECT_EQ(events[rootDispatch]["data"]["agent_id"], "frontend");
  // The task is already marked running when its dispatch is announced, before the execute event.
  EXPECT_EQ(events[rootDispatch]["data"]["task"]["status"], "running");
  EXPECT_LT(indexOf(c, "collab_execute:🔧 **@前端** 开始执行【任务a】...\n> 做 a"), c.size());
  // A load of one: b finds the agent free only because a's turn released it.
  EXPECT_LT(indexOf(c, "collab_verify:✅ 【任务a】验收通过"), indexOf(c, "collab_dispatch:📢 前置完成，【任务b】分配给 **@前端**"));
  // Each reservation has been matched by a release by the time the report is out.
  EXPECT_EQ(rig.registry->GetAgent("frontend")->CurrentLoad, 0);
  for (const auto& row : rig.rows(id)) {
    EXPECT_EQ(row.Status, "verified");
    EXPECT_EQ(row.AssigneeID, "frontend");
    ASSERT_TRUE(row.Result);
    // The stored result is JSON text and names the agent itself, in addition to the row's assignee
    // column.
    EXPECT_EQ(json::parse(*row.Result)["agent_id"], "frontend");
  }
}

TEST(Waves, AFailedTaskBlocksItsDependantsAndTheRunEndsInADeadlockWarning) {
  OrchestratorRig rig;
  rig.scripts.plan = [] { return planJson({{"a", {}}, {"b", {"a"}}}); };
  // Every code request fails, so a uses up its attempts and never reaches verification.
  rig.scripts.code = [](const std::string&) { return platform::Result<llm::ChatResponse>(platform::fail("vendor down")); };
  const std::string id = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));

  const auto run = rig.orchestrator->GetRun(id);
  ASSERT_TRUE(run);
  // The two statuses answer different questions. The run is "completed" because its loop came to
  // an end, even with b still pending, while the report below is "failed" because of how the tasks
  // went.
  EXPECT_EQ(run->Status, "completed");
  EXPECT_EQ(run->Tasks.at("b")->Status, "pending");
  // The error is wrapped from the outside in: the attempts used, the step that failed, then the
  // script's own text. The same string has to reach the task, the chat event and the row.
  const std::string error = "all 4 retries failed: code generation failed: vendor down";
  EXPECT_EQ(run->Tasks.at("a")->Error, error);
  const auto warning = rig.log.find("possible deadlock - no ready tasks and not all done");
  ASSERT_TRUE(warning);
  EXPECT_EQ((*warning)["level"], "warn");
  EXPECT_EQ((*warning)["run_id"], id);
  const auto events = rig.broadcaster->events();
  EXPECT_LT(indexOf(course(events), "collab_execute:⚠️ **@(未分配)** 执行【任务a】失败：" + error), events.size());
  EXPECT_EQ(events.back()["data"]["report"]["status"], "failed");
  for (const auto& row : rig.rows(id)) {
    if (row.ID != id + ":a") continue;
    EXPECT_EQ(row.Status, "failed");
    EXPECT_EQ(row.Error, error);
  }
}

// The task gets two retry verdicts in a turn and is then planned again. Once it has been
// re-planned kMaxReplansPerTask times, the next failure marks it failed instead of asking for
// another plan, so the run ends.
TEST(Waves, RetryVerdictsRunTheTurnAgainAndRePlansAreBounded) {
  OrchestratorRig rig;
  rig.scripts.plan = [] { return planJson({{"a", {}, kManual}}); };
  // The re-plan keeps the task as it was: it can never pass.
  rig.scripts.rethink = [](const std::string&) {
    // The adjusted task keeps the id, the description and above all the manual verification, so
    // each new turn fails just like the last.
    return json{{"action", "adjust-task"},
                {"adjusted_task", {{"id", "a"}, {"name", "任务a"}, {"description", "做 a"}, {"verification", kManual}}}}
        .dump();
  };
  const std::string id = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));

  const auto events = rig.broadcaster->events();
  const auto c = course(events);
  // The search finds the earliest match, so although later turns may repeat these texts, both
  // positions belong to the first turn.
  const auto first = indexOf(c, "collab_verify:🔄 **@(未分配)** 【任务a】需重试：task requires manual review (第1次)");
  const auto second = indexOf(c, "collab_verify:🔄 **@(未分配)** 【任务a】需重试：task requires manual review (第2次)");
  ASSERT_LT(second, c.size());
  EXPECT_LT(first, second);
  EXPECT_EQ(events[first]["data"]["verdict"], "retry");
  // The retry runs in the same turn: no dispatch between, only the next start.
  EXPECT_EQ(c[first + 1], "collab_execute:🔧 **@(未分配)** 开始执行【任务a】...\n> 做 a");
  // This counts over the whole run, re-plans included: the text goes out for the first dispatch
  // and is never repeated.
  EXPECT_EQ(std::count(c.begin(), c.end(), "collab_dispatch:📢 任务【任务a】等待分配 Agent..."), 1);
  // An exact count, not an upper limit: the run must use all the re-plans it is allowed and then
  // stop.
  EXPECT_EQ(std::count(c.begin(), c.end(), "collab_think:🔄 【任务a】验收失败，需要重新规划..."), kMaxReplansPerTask);
  EXPECT_EQ(std::count(c.begin(), c.end(), "collab_think:🔄 重新规划完成，新增 1 个步骤"), kMaxReplansPerTask);
  const auto exhausted = indexOf(c, "collab_verify:🔄 **@(未分配)** 【任务a】重试次数耗尽，标记失败");
  ASSERT_LT(exhausted, c.size());
  EXPECT_EQ(events[exhausted]["data"]["verdict"], "retry-exhausted");
  // The task's error gives the re-plan limit as the cause, replacing the manual review reason of
  // the earlier verdicts.
  EXPECT_EQ(events[exhausted]["data"]["task"]["error"], "rethink limit reached");
  EXPECT_EQ(rig.orchestrator->GetRun(id)->Tasks.at("a")->Status, "failed");
  EXPECT_EQ(events.back()["type"], "collab_report");
}

// The agent takes one task at a time. It runs m first, and m fails. After the re-plan b holds the
// agent when m's turn comes round again, so m has to run with no agent and must not keep its old
// assignment.
TEST(Waves, ATaskReDispatchedWhileItsFormerAgentIsBusyRunsUnassigned) {
  OrchestratorRig rig;
  ASSERT_TRUE(rig.registry->Register(platform::Context::Background(),
                                     agent::AgentInfo{.ID = "frontend", .Name = "前端", .Status = "online", .MaxLoad = 1,
                                                      .Skills = {"code_executor", "file_reader"}}));
  const json judged = {{"type", "llm-judge"}};
  rig.scripts.plan = [judged] { return planJson({{"m", {}, judged}}); };
  // Only m's first turn fails its verification.
  std::atomic<int> judgements = 0;
  // The counter makes the first judgement a FAIL and every later one a PASS. It is atomic because
  // judgements can be asked for from several workers.
  rig.scripts.judge = [&] { return std::string(++judgements == 1 ? "FAIL: no" : "PASS: ok"); };
  // The re-plan sends m back and adds a, then b after a: once a passes, b is
  // dispatched first and holds the only agent when m is dispatched again.
  rig.scripts.rethink = [judged](const std::string&) {
    // Builds one task of the new plan. All three ask for the frontend type, so they compete for
    // the single agent.
    const auto def = [&](const std::string& id, std::vector<std::string> deps) {
      return json{{"id", id},         {"name", "任务" + id},        {"description", "做 " + id},
                  {"agent_type", "frontend"}, {"dependencies", deps}, {"verification", judged}};
    };
    return json{{"action", "replan"}, {"new_dag", {{"tasks", {def("a", {}), def("b", {"a"}), def("m", {})}}}}}.dump();
  };
  const std::string id = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));

  const auto events = rig.broadcaster->events();
  const auto c = course(events);
  EXPECT_LT(indexOf(c, "collab_dispatch:📢 前置完成，【任务b】分配给 **@前端**"), c.size());
  // m's second turn has no agent: it is not sent as the busy agent's, and it
  // does not free the load b still holds.
  const auto second = indexOf(c, "collab_execute:🔧 **@(未分配)** 开始执行【任务m】...\n> 做 m");
  ASSERT_LT(second, c.size());
  // The key is left out altogether for a task without an agent, so contains() is the right test
  // here.
  EXPECT_FALSE(events[second]["data"]["task"].contains("assigned_agent"));
  // Exactly one start of m carries the agent's name, the one from its first turn.
  EXPECT_EQ(std::count(c.begin(), c.end(), "collab_execute:🔧 **@前端** 开始执行【任务m】...\n> 做 m"), 1);
  const auto run = rig.orchestrator->GetRun(id);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->Tasks.at("m")->Status, "verified");
  EXPECT_EQ(run->Tasks.at("m")->AssignedAgent, "");
  EXPECT_EQ(run->Tasks.at("b")->AssignedAgent, "frontend");
  // If m's second turn had released a place it never took, or b's had not been released, the load
  // could not be relied on to end at zero.
  EXPECT_EQ(rig.registry->GetAgent("frontend")->CurrentLoad, 0);
}

// Each re-plan brings a task with a fresh id, so a limit kept per task would start from zero every
// time. Only the limit for the whole run ends the chain from a to n1, n2 and so on.
TEST(Waves, RePlansThatMintNewIdsAreBoundedForTheRun) {
  OrchestratorRig rig;
  rig.scripts.plan = [] { return planJson({{"a", {}, kManual}}); };
  std::atomic<int> minted = 0;
  rig.scripts.rethink = [&](const std::string&) {
    // The counter is raised before it is used, so the first new id is n1 and the last equals the
    // number of re-plans.
    const std::string next = "n" + std::to_string(++minted);
    return json{{"action", "replan"},
                {"new_dag", {{"tasks", {{{"id", next}, {"name", next}, {"description", "d"}, {"verification", kManual}}}}}}}
        .dump();
  };
  const std::string id = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));
  EXPECT_EQ(minted.load(), kMaxReplansPerRun);
  const auto run = rig.orchestrator->GetRun(id);
  ASSERT_TRUE(run);
  // The tasks that were replaced stay in the run: with five re-plans that is a plus n1 to n5, six
  // in all.
  EXPECT_EQ(run->Tasks.size(), 1u + kMaxReplansPerRun);
  // The id is written out and fits a limit of five. If kMaxReplansPerRun changes, this name has to
  // change with it, because the last task minted is the one that meets the limit.
  EXPECT_EQ(run->Tasks.at("n5")->Error, "rethink limit reached");
}

// The new task b depends on "ghost", which no plan defines, so b can never become ready. The loop
// has to notice that nothing can run and end with the deadlock warning rather than wait or look up
// a missing task.
TEST(Waves, ARePlanOntoAnUnknownIdLeavesItsTaskPendingWithoutACrash) {
  OrchestratorRig rig;
  rig.scripts.plan = [] { return planJson({{"a", {}, {{"type", "llm-judge"}}}}); };
  rig.scripts.judge = [] { return std::string("FAIL: no"); };
  rig.scripts.rethink = [](const std::string&) {
    return json{{"action", "replan"},
                {"new_dag",
                 {{"tasks", {{{"id", "b"}, {"name", "b"}, {"description", "d"}, {"dependencies", {"ghost"}}}}}}}}
        .dump();
  };
  const std::string id = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));
  const auto run = rig.orchestrator->GetRun(id);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->Status, "completed");
  EXPECT_EQ(run->Tasks.at("b")->Status, "pending");
  // The old task keeps the state it had after execution; having failed its verification, it
  // doesn't become verified.
  EXPECT_EQ(run->Tasks.at("a")->Status, "completed");
  EXPECT_TRUE(rig.log.find("possible deadlock - no ready tasks and not all done"));
}

TEST(Waves, AFaultInOneWorkerFailsOnlyItsTaskAndFreesItsAgent) {
  OrchestratorRig rig;
  // With room for two tasks the agent can hold a and b at once, so the final load shows whether
  // the faulty worker gave its place back too.
  ASSERT_TRUE(rig.registry->Register(platform::Context::Background(),
                                     agent::AgentInfo{.ID = "frontend", .Name = "前端", .Status = "online", .MaxLoad = 2,
                                                      .Skills = {"code_executor", "file_reader"}}));
  rig.scripts.plan = [] { return planJson({{"a", {}}, {"b", {}}}); };
  rig.broadcaster->onFrame = [](const json& f) {
    // The type is tested first, so chat frames, which have no data, never reach the lookups behind
    // it; reading a missing key from a const json is undefined. Leaving out events with a verdict
    // lets later execute events of a that carry one pass.
    if (f["type"] == "collab_execute" && f["data"]["task"]["id"] == "a" && !f["data"].contains("verdict")) {
      throw std::runtime_error("frame refused");
    }
  };
  const std::string id = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));
  const auto run = rig.orchestrator->GetRun(id);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->Tasks.at("a")->Status, "failed");
  // The text of the exception becomes the task's error, so a fault inside a worker can be traced
  // like an ordinary failure.
  EXPECT_EQ(run->Tasks.at("a")->Error, "frame refused");
  EXPECT_EQ(run->Tasks.at("b")->Status, "verified");
  EXPECT_EQ(rig.registry->GetAgent("frontend")->CurrentLoad, 0);
  // One task verified and one failed makes the report "partial", between "success" and "failed".
  EXPECT_EQ(rig.broadcaster->events().back()["data"]["report"]["status"], "partial");
}

TEST(Waves, EachExecutionWritesIntoTheRunsSandbox) {
  OrchestratorRig rig;
  rig.scripts.plan = [] { return planJson({{"a", {}}}); };
  const std::string id = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));
  EXPECT_EQ(rig.orchestrator->GetRun(id)->SandboxDir, rig.sandbox.str());
  // The folder is named after the task's name, not its id, and lies directly under the run's
  // sandbox.
  EXPECT_TRUE(std::filesystem::exists(rig.sandbox.path() / "任务a" / "index.html"));
}

// A task whose folder in the sandbox is a link to a folder outside fails
// with the reason, writes nothing where the link points, and leaves no
// artifact row naming a file outside the sandbox; its sibling runs as usual.
TEST(Waves, ATaskFolderLinkedOutOfTheSandboxFailsItsTask) {
  OrchestratorRig rig;
  orbilune::testing::TempDir outside;
  outside.write("planted.txt", "p");
  // The temporary directory may itself be reached through a link, so the sandbox is resolved once
  // here. The prefix checks at the end compare resolved paths on both sides.
  const std::filesystem::path sandbox = std::filesystem::canonical(rig.sandbox.path());
  // The link must be in place before the run starts, so that the task finds its folder name
  // already taken.
  std::filesystem::create_directory_symlink(outside.path(), sandbox / "任务a");
  rig.scripts.plan = [] { return planJson({{"a", {}}, {"b", {}}}); };
  const std::string id = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));
  const auto run = rig.orchestrator->GetRun(id);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->Tasks.at("a")->Status, "failed");
  // The message carries the path as the rig gives it, not the resolved one, so the expected text
  // is built from rig.sandbox.path(). Every attempt meets the same link, so the retries don't
  // help.
  EXPECT_EQ(run->Tasks.at("a")->Error,
            "all 4 retries failed: failed to create task directory: " + (rig.sandbox.path() / "任务a").string() +
                " is a symbolic link");
  EXPECT_EQ(run->Tasks.at("b")->Status, "verified");
  // The file put there beforehand must still be the only entry, which shows that nothing was
  // written through the link.
  EXPECT_EQ(outside.entries(), std::vector<std::string>{"planted.txt"});

  const auto paths = rig.store.db->query(platform::Context::Background(), "SELECT file_path FROM project_artifacts");
  ASSERT_TRUE(paths) << paths.error().message();
  // Without any rows the loop below would pass without checking anything.
  ASSERT_FALSE(paths->empty()) << "the sibling's files are registered";
  for (const auto& row : *paths) {
    // Links are resolved before comparing, because a path through the linked folder would look as
    // if it lay inside the sandbox. The weak form also accepts a path whose last parts don't
    // exist.
    const std::filesystem::path file = std::filesystem::weakly_canonical(row[0].bytes());
    // The added slash makes the prefix end at a folder boundary; without it a neighbour such as
    // /tmp/box2 would count as being inside /tmp/box.
    EXPECT_TRUE(file.string().starts_with(sandbox.string() + "/")) << file;
    EXPECT_FALSE(file.string().starts_with(std::filesystem::canonical(outside.path()).string())) << file;
  }
}

}  // namespace
}  // namespace orbilune::collaboration
