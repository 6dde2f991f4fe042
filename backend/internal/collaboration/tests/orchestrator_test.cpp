/*
 * Runs whole collaborations through a scripted rig and checks the frames they send, the rows they
 * store and the state they end in, then tests the sandbox choice, the brief task list, the JSON
 * writers and the constructors on their own. A run test sets its plan script and frame hook before
 * run(), which hands back the run id while the work may still be going on. It then waits for the
 * collab_report event, or for waitDone when there is no broadcaster, before it reads the final
 * state. Frames, rows and GetRun are tied together by that one run id.
 */
#include "internal/collaboration/orchestrator.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <set>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/collaboration/report_layer.h"
#include "internal/collaboration/room_dialogue.h"
#include "internal/collaboration/run_experience.h"
#include "internal/collaboration/tests/orchestrator_rig.h"

namespace orbilune::collaboration {
namespace {

using json = nlohmann::ordered_json;
using testing::OrchestratorRig;
using testing::planJson;
using testing::quietLogger;

// Gives the keys in the order they stand in the object. This shows the writer's order only because
// json is ordered_json here; plain nlohmann::json sorts its keys, and the order checks below would
// then compare sorted names.
std::vector<std::string> keysOf(const json& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : j.items()) out.push_back(k);
  return out;
}

// Frames come in pairs, so even indexes hold chat texts and odd ones their events: 0 and 1
// announce, 2 and 3 think, 4 and 5 show the plan. The report is read from the end, because the two
// tasks send a varying number of frames in between.
TEST(OrchestratorRun, AnnouncesThinksAndReportsEachStepAsTextThenEvent) {
  OrchestratorRig rig;
  rig.scripts.plan = [] { return planJson({{"task-1", {}}, {"task-2", {"task-1"}}}); };
  const std::string id = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));

  const auto frames = rig.broadcaster->frames();
  // Four steps of two frames make 8 the least a run can send: announce, thinking, plan and report.
  // The assert also stops the test before the fixed indexes below could run past the end.
  ASSERT_GE(frames.size(), 8u);
  for (const auto& room : rig.broadcaster->rooms()) EXPECT_EQ(room, "room-1");
  // Each step: the chat text, then its event, both with the one time.
  const auto& announce = frames[0];
  EXPECT_EQ(keysOf(announce), (std::vector<std::string>{"id", "type", "room", "from", "content", "time"}));
  EXPECT_EQ(announce["type"], "ai_reply");
  EXPECT_EQ(announce["from"], "coordinator");
  EXPECT_EQ(announce["content"], "📋 收到任务，正在分析需求并规划执行步骤...\n\n> 帮我做一个计算器");
  // The whole text must match: UTC with a Z and whole seconds, with no fraction.
  EXPECT_TRUE(std::regex_match(announce["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  const auto& opened = frames[1];
  // Unlike the chat text, an event carries run_id, and it names its time "timestamp" and its
  // payload "data".
  EXPECT_EQ(keysOf(opened), (std::vector<std::string>{"id", "type", "room", "run_id", "from", "timestamp", "data"}));
  EXPECT_EQ(opened["type"], "");
  EXPECT_EQ(opened["run_id"], id);
  EXPECT_EQ(opened["timestamp"], announce["time"]);
  EXPECT_EQ(opened["data"], (json{{"message", announce["content"]}}));

  EXPECT_EQ(frames[2]["content"], "🤔 正在拆解任务...");
  EXPECT_EQ(frames[3]["type"], "collab_thinking");
  // From this step on the event's type is repeated inside its data; the exact comparison also
  // rules out extra keys.
  EXPECT_EQ(frames[3]["data"], (json{{"type", "collab_thinking"}, {"message", "🤔 正在拆解任务..."}}));

  // A dependency is shown by its id in brackets, and a task without one gets no brackets at all.
  EXPECT_EQ(frames[4]["content"], "✅ 任务已拆解为 2 个步骤：\n1. 【任务task-1】做 task-1\n2. 【任务task-2】做 task-2 (依赖: task-1)");
  const auto& think = frames[5];
  EXPECT_EQ(think["type"], "collab_think");
  EXPECT_EQ(think["timestamp"], frames[4]["time"]);
  EXPECT_EQ(keysOf(think["data"]), (std::vector<std::string>{"type", "message", "tasks"}));
  ASSERT_EQ(think["data"]["tasks"].size(), 2u);
  EXPECT_EQ(think["data"]["tasks"][0]["id"], "task-1");
  EXPECT_EQ(think["data"]["tasks"][0]["status"], "pending");
  // A one-element brace list builds an array in nlohmann, so this expects ["task-1"] and not a
  // bare string.
  EXPECT_EQ(think["data"]["tasks"][1]["dependencies"], (json{"task-1"}));

  const auto report = rig.broadcaster->events().back();
  EXPECT_EQ(report["type"], "collab_report");
  EXPECT_EQ(report["data"]["report"]["metrics"]["total_tasks"], 2);
  EXPECT_EQ(report["data"]["report"]["run_id"], id);
  EXPECT_TRUE(report["data"]["message"].get<std::string>().starts_with("📊 工作流执行报告: " + id));
}

// The check runs inside the broadcaster's hook, while the plan's event is being sent, so it also
// fixes the order: the rows must be stored before collab_think goes out.
TEST(OrchestratorRun, StoresOneRowPerTaskUnderTheRun) {
  OrchestratorRig rig;
  rig.scripts.plan = [] { return planJson({{"task-1", {}}, {"task-2", {"task-1"}}}); };
  // The rows as the plan left them: checked before any wave could change them.
  std::atomic<bool> checked = false;
  rig.broadcaster->onFrame = [&](const json& f) {
    // The order of the conditions matters. The flag is exchanged only once the frame is known to
    // be a plan event with a run id, so no other frame can use it up, and a later plan event skips
    // the check when the rows may have moved on.
    if (f["type"] != "collab_think" || !f.contains("run_id") || checked.exchange(true)) return;
    const std::string id = f["run_id"];
    const auto rows = rig.rows(id);
    std::set<std::string> ids;
    for (const auto& row : rows) {
      ids.insert(row.ID);
      EXPECT_EQ(row.ProjectID, id);
      EXPECT_EQ(row.Type, "collaboration");
      EXPECT_EQ(row.Priority, 5);
      EXPECT_EQ(row.Status, "pending");
      EXPECT_EQ(row.Payload, model::RawJson("{}"));
      EXPECT_FALSE(row.AssigneeID);
    }
    // The stored key is the run id, a colon and the planned id. Comparing sets leaves the order in
    // which the rows come back open.
    EXPECT_EQ(ids, (std::set<std::string>{id + ":task-1", id + ":task-2"}));
  };
  rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));
}

// Both runs plan a task called task-1 in the same store. The run id in front of the key keeps the
// second run's row from clashing with the first's.
TEST(OrchestratorRun, TwoRunsPlanningTheSameIdsKeepTheirOwnRows) {
  OrchestratorRig rig;
  rig.scripts.plan = [] { return planJson({{"task-1", {}}}); };
  const std::string first = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report", 1));
  const std::string second = rig.run();
  // The first run's report is already among the collected events, so the count has to reach 2
  // before the second run is known to be done.
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report", 2));
  ASSERT_EQ(rig.rows(first).size(), 1u);
  ASSERT_EQ(rig.rows(second).size(), 1u);
  EXPECT_EQ(rig.rows(first)[0].ID, first + ":task-1");
  EXPECT_EQ(rig.rows(second)[0].ID, second + ":task-1");
}

// A waits for B and B for A, so the plan is refused as a cycle. The run still sends a report under
// its id, with zero tasks, but GetRun doesn't know it and no row is written.
TEST(OrchestratorRun, APlanThatFailsItsCheckEndsInAReportOfNoTasks) {
  OrchestratorRig rig;
  rig.scripts.plan = [] { return planJson({{"A", {"B"}}, {"B", {"A"}}}); };
  const std::string id = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));

  const auto events = rig.broadcaster->events();
  // Exactly four events: the announcement, the thinking step, the failure message and the report.
  // Nothing is dispatched or executed in between.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1]["type"], "collab_thinking");
  EXPECT_EQ(events[2]["type"], "");
  EXPECT_EQ(events[2]["data"]["message"], "❌ 任务分析失败：invalid DAG: DAG contains a cycle");
  EXPECT_EQ(events[3]["data"]["report"]["metrics"]["total_tasks"], 0);
  EXPECT_EQ(events[3]["data"]["report"]["run_id"], id);
  EXPECT_FALSE(rig.orchestrator->GetRun(id));
  EXPECT_TRUE(rig.rows(id).empty());
}

// The limit is inclusive: 120 bytes are shown whole, while 121 lose their last byte and gain
// "...", which comes on top of the 120 and makes 123.
TEST(OrchestratorRun, TheFirstMessageCutsTheInputAt120Bytes) {
  struct Case {
    std::size_t length;
    std::string shown;
  };
  const std::string input130(130, 'x');
  const Case cases[] = {{120, std::string(120, 'x')}, {121, std::string(120, 'x') + "..."},
                        {130, std::string(120, 'x') + "..."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    OrchestratorRig rig;
    rig.run(input130.substr(0, c.length));
    ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));
    EXPECT_EQ(rig.broadcaster->messages().front(), "📋 收到任务，正在分析需求并规划执行步骤...\n\n> " + c.shown);
  }
}

TEST(OrchestratorRun, WithoutABroadcasterTheRunStillStoresItsTasks) {
  OrchestratorRig rig(/*withBroadcaster=*/false);
  rig.scripts.plan = [] { return planJson({{"task-1", {}}, {"task-2", {}}}); };
  const std::string id = rig.run();
  // With no broadcaster there is no report event to wait for, so the end is awaited through the
  // run's id instead.
  ASSERT_TRUE(rig.waitDone(id));
  EXPECT_EQ(rig.rows(id).size(), 2u);
  EXPECT_EQ(rig.orchestrator->GetRun(id)->Status, "completed");
}

TEST(OrchestratorRun, AFaultInTheRunFailsItAndStillReports) {
  OrchestratorRig rig;
  rig.scripts.plan = [] { return planJson({{"task-1", {}}}); };
  // The hook throws only on the plan's event, so the failure text and the report sent afterwards
  // still get through.
  rig.broadcaster->onFrame = [](const json& f) {
    if (f["type"] == "collab_think") throw std::runtime_error("room gone");
  };
  const std::string id = rig.run();
  ASSERT_TRUE(rig.broadcaster->waitForEvents("collab_report"));
  const auto messages = rig.broadcaster->messages();
  ASSERT_GE(messages.size(), 2u);
  // The report's text is the last message and the failure notice comes right before it, hence size
  // minus 2; the assert above keeps that index from wrapping around.
  EXPECT_EQ(messages[messages.size() - 2], "❌ 任务执行遇到问题，请检查日志。run_id=" + id);
  const auto run = rig.orchestrator->GetRun(id);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->Status, "failed");
  // A failed run gets its end time as well, so CompletedAt alone doesn't tell success from
  // failure.
  EXPECT_TRUE(run->CompletedAt);
}

// Knows a directory for team t1 alone. The test fills dir before the lookup is handed to the
// orchestrator.
struct FixedTeams final : service::devteam::TeamSandboxLookup {
  std::string GetTeamSandboxDir(std::string_view team) const override { return team == "t1" ? dir : ""; }
  std::string dir;
};

// The first source that names a directory wins: the request, then its team, then the configured
// default. The chosen directory must exist afterwards, and one that can't be created is replaced
// by a folder under the temporary directory.
TEST(ResolveSandboxDir, RequestThenTeamThenDefaultCreatedOrATemporaryOne) {
  orbilune::testing::TempDir root;
  const std::string def = (root.path() / "default").string();
  const std::string team = (root.path() / "team").string();
  // Neither "asked" nor "deep" exists yet, so the resolver has to create the parents too.
  const std::string asked = (root.path() / "asked" / "deep").string();
  root.write("file", "x");
  // "file" is a regular file, so no directory can be made beneath it. That fails whatever rights
  // the test runs with, which a permission bit would not ensure for root.
  const std::string blocked = (root.path() / "file" / "sub").string();
  // The fallback lands under the Env's temporary directory, kept in the test's tree.
  auto env = std::make_shared<platform::FakeEnv>();
  env->setTempDir(root.path() / "tmp");
  // The fallback path ends in the run id, here the "run-9" passed to resolveSandboxDir below,
  // which keeps the fallbacks of different runs apart.
  const std::string tmp = (root.path() / "tmp" / "orbilune_sandbox" / "run-9").string();
  struct Case {
    const char* name;
    std::string defaultDir;
    RunRequest request;
    std::string want;
  };
  const Case cases[] = {
      {"the request's own wins over its team", def, {.SandboxDir = asked, .TeamID = "t1"}, asked},
      {"the team's", def, {.TeamID = "t1"}, team},
      {"an unknown team falls back to the default", def, {.TeamID = "nobody"}, def},
      {"nothing anywhere", "", {}, ""},
      {"a directory that cannot be made", blocked, {}, tmp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto teams = std::make_shared<FixedTeams>();
    teams->dir = team;
    // The callback adjusts the rig's configuration, so each case gets an orchestrator with its own
    // default directory, the same team lookup and the fake Env.
    OrchestratorRig rig(true, [&](OrchestratorConfig& cfg) {
      cfg.workspaceDir = c.defaultDir;
      cfg.devTeamSvc = teams;
      cfg.env = env;
    });
    EXPECT_EQ(rig.orchestrator->resolveSandboxDir(c.request, "run-9"), c.want);
    if (!c.want.empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(c.want));
    }
  }
}

// The limit on a description is 60: 61 letters are cut to 60 plus "...", exactly 60 stay as they
// are. Dependencies are listed by id, so b shows "a, c" and not the names, and an empty list
// prints no brackets. Lines are joined without a trailing newline.
TEST(FormatTaskListBrief, NumbersCutsAndNamesDependencies) {
  Task a{.ID = "a", .Name = "甲", .Description = std::string(61, 'd')};
  Task b{.ID = "b", .Name = "乙", .Description = "短", .Dependencies = IdList{"a", "c"}};
  Task c{.ID = "c", .Name = "丙", .Description = std::string(60, 'e'), .Dependencies = IdList{}};
  EXPECT_EQ(formatTaskListBrief({a, b, c}), "1. 【甲】" + std::string(60, 'd') + "...\n2. 【乙】短 (依赖: a, c)\n3. 【丙】" +
                                                std::string(60, 'e'));
  EXPECT_EQ(formatTaskListBrief({}), "");
}

TEST(TaskJson, KeysInOrderOmittedWhenEmptyAndLocalTimesWithTheirFraction) {
  TaskDefinition def{.ID = "task-1", .Name = "n", .EstimatedDurationMs = 0};
  // The time is 1,700,000,000.5 seconds, chosen so that the fraction has one significant digit and
  // shows whether trailing zeros are dropped. With an estimate of 0 the task gets the timeout of
  // 300000 ms checked next.
  Task t = newTaskFromDef("run", "run", def, TimePoint(std::chrono::nanoseconds(1'700'000'000'500'000'000)));
  EXPECT_EQ(t.TimeoutMs, 300000);
  EXPECT_EQ(t.MaxRetries, 3);
  const json j = json::parse(taskJson(t));
  // Absent here because they are unset: assigned_agent, output, error, started_at, completed_at
  // and verification_result. Zero numbers such as retry_count are still written.
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "run_id", "workflow_id", "name", "description", "status",
                                                 "priority", "dependencies", "estimated_duration_ms", "input",
                                                 "retry_count", "max_retries", "timeout_ms", "created_at",
                                                 "definition"}));
  // A list that was never set is written as null, while the empty IdList set further down is
  // written as []. Readers have to accept both.
  EXPECT_TRUE(j["dependencies"].is_null());
  EXPECT_EQ(j["input"], json::object());
  // Either Z or an offset passes, so the test doesn't depend on the machine's time zone. The
  // fraction must be exactly .5, without padding zeros.
  EXPECT_TRUE(std::regex_match(j["created_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.5(Z|[+-]\d\d:\d\d))")));

  t.Dependencies = IdList{};
  t.AssignedAgent = "backend";
  t.Output = platform::Value(platform::Value::Map{{"files", platform::Value::list()}});
  t.Error = "e";
  // A time on a whole second must come out with no fraction at all, which the pattern for
  // started_at enforces.
  t.StartedAt = TimePoint(std::chrono::seconds(1'700'000'000));
  // 1,700,000,001 seconds and 123,456,789 nanoseconds: all nine digits have to survive the
  // writing.
  t.CompletedAt = TimePoint(std::chrono::nanoseconds(1'700'000'001'123'456'789));
  t.VerificationResult = VerifyResult{.Result = "pass", .Reason = "ok"};
  const json full = json::parse(taskJson(t));
  EXPECT_EQ(keysOf(full), (std::vector<std::string>{"id", "run_id", "workflow_id", "name", "description", "status",
                                                    "priority", "dependencies", "estimated_duration_ms",
                                                    "assigned_agent", "input", "output", "error", "retry_count",
                                                    "max_retries", "timeout_ms", "created_at", "started_at",
                                                    "completed_at", "verification_result", "definition"}));
  EXPECT_EQ(full["dependencies"], json::array());
  EXPECT_TRUE(std::regex_match(full["started_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")));
  EXPECT_TRUE(full["completed_at"].get<std::string>().find(".123456789") != std::string::npos);
  EXPECT_EQ(full["verification_result"], (json{{"result", "pass"}, {"reason", "ok"}}));
}

// Keys that are left out until set take fixed places once they appear: completed_at and summary go
// in before tasks, and sandbox_dir comes last.
TEST(RunJson, TheRunAndItsReportKeepTheirKeyOrder) {
  WorkflowRun run{.ID = "r", .WorkflowID = "r", .Trigger = "user_message", .Status = "failed",
                  .CreatedAt = TimePoint(std::chrono::seconds(1'700'000'000))};
  run.Tasks["t"] = std::make_shared<Task>(Task{.ID = "t"});
  const json j = json::parse(workflowRunJson(run));
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "workflow_id", "trigger", "trigger_source", "status",
                                                 "root_session_id", "dag", "context", "created_at", "tasks"}));
  // A run without a plan still has its dag object, with null in place of the task list.
  EXPECT_TRUE(j["dag"]["tasks"].is_null());
  EXPECT_EQ(j["tasks"]["t"]["id"], "t");
  run.Summary = "ThinkLayer failed: x";
  run.SandboxDir = "/s";
  run.CompletedAt = run.CreatedAt;
  EXPECT_EQ(keysOf(json::parse(workflowRunJson(run))),
            (std::vector<std::string>{"id", "workflow_id", "trigger", "trigger_source", "status", "root_session_id",
                                      "dag", "context", "created_at", "completed_at", "summary", "tasks",
                                      "sandbox_dir"}));

  // Only failure_analysis and completed_at are left out while unset. The metrics are written even
  // when all of them are zero.
  RunReport report{.RunID = "r", .Status = "success", .StartedAt = run.CreatedAt};
  const json r = json::parse(runReportJson(report));
  EXPECT_EQ(keysOf(r), (std::vector<std::string>{"run_id", "workflow_id", "status", "metrics", "summary", "artifacts",
                                                 "workspaces", "started_at"}));
  EXPECT_EQ(keysOf(r["metrics"]), (std::vector<std::string>{"total_tasks", "completed", "failed", "total_duration_ms",
                                                            "avg_task_duration_ms"}));
  report.FailureAnalysis = "a";
  report.CompletedAt = run.CreatedAt;
  EXPECT_EQ(keysOf(json::parse(runReportJson(report))),
            (std::vector<std::string>{"run_id", "workflow_id", "status", "metrics", "summary", "artifacts",
                                      "workspaces", "failure_analysis", "started_at", "completed_at"}));
}

// Every clock comes from the start-up's Env: a part built without one is a
// wiring fault, refused when it is built rather than at its first timestamp.
TEST(RunParts, WithoutAClockNoneIsBuilt) {
  EXPECT_THROW(NewOrchestrator(OrchestratorConfig{}), std::invalid_argument);
  EXPECT_THROW(ReportLayer(ReportLayerOptions{}), std::invalid_argument);
  EXPECT_THROW(RoomDialogue(RoomDialogueOptions{}), std::invalid_argument);
}

// The same for the Env and for what starts children: a part that would run
// a command never falls back to this process's own.
TEST(RunParts, WithoutAnEnvOrAChildRunnerNoneIsBuilt) {
  const auto clock = platform::systemClock();
  const auto children = service::skill::tools::processChildren();
  // The parts are added one at a time, first the clock and then the Env, so each throw must come
  // from a part that is still lacking.
  EXPECT_THROW(NewOrchestrator(OrchestratorConfig{.clock = clock}), std::invalid_argument);
  EXPECT_THROW(NewOrchestrator(OrchestratorConfig{.clock = clock, .env = platform::processEnv()}),
               std::invalid_argument);
  EXPECT_THROW(ExecuteLayer(ExecuteLayerOptions{}), std::invalid_argument);
  EXPECT_THROW(VerifyLayer(nullptr, quietLogger(), "/ws", {}), std::invalid_argument);
  EXPECT_THROW(NewVerifyLayer(nullptr, quietLogger(), {}), std::invalid_argument);
  EXPECT_THROW(agent::NewCodeExecutor("/ws", nullptr, quietLogger(), {}), std::invalid_argument);
  // The counterpart to the throws above: with a logger and a child runner both layers can be
  // built, so the refusals aren't blanket ones.
  EXPECT_NO_THROW(ExecuteLayer(ExecuteLayerOptions{.log = quietLogger(), .children = children}));
  EXPECT_NO_THROW(NewVerifyLayer(nullptr, quietLogger(), children));
}

}  // namespace
}  // namespace orbilune::collaboration
