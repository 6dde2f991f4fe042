/*
 * Drives ExecuteLayer through its routes with scripted models and agents: the adapter of an
 * assigned agent, the code executor that asks the model for files, and the autonomous executor
 * that replaces both once it is enabled. Retries, backoff, timeouts and cancellation are checked
 * through the error text and through the waits and calls the doubles record. Files land in a
 * temporary sandbox, and several tests check that a run and the skill calls under it stay in the
 * sandbox given for that run. Pauses are replaced by hooks that return at once, so the retry tests
 * do not sleep through their backoff.
 */
#include "internal/collaboration/execute_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "internal/collaboration/tests/layer_test_support.h"
#include "internal/service/skill/call_root.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/skill/tools/tests/children_fixture.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::collaboration {
namespace {

using namespace std::chrono_literals;
using platform::Value;
using testing::quietLogger;
using testing::ScriptedProvider;

// A model answer that parses as code with one file; a provider replying with it lets the code
// executor succeed and write index.html.
constexpr const char* kHtml = R"({"action":"generate","language":"html","files":{"index.html":"<p>hi</p>"}})";

// An adapter whose answer a test scripts; it records the directory each call brought.
class FakeAdapter final : public agent::AgentAdapter {
 public:
  using Script = std::function<platform::Result<agent::TaskResult>(const platform::Context&)>;
  explicit FakeAdapter(Script s) : script_(std::move(s)) {}
  platform::Result<agent::TaskResult> ExecuteTask(const platform::Context& ctx, const std::string&, const std::string&,
                                                  const std::string&, std::chrono::milliseconds,
                                                  const std::string& workFolder) override {
    {
      // The lock ends before the script runs, so a script that blocks in one attempt cannot hold
      // up the recording of the next.
      std::lock_guard lk(mu);
      dirs.push_back(workFolder);
      const std::filesystem::path* root = service::skill::callRootOf(ctx);
      // A missing root is stored as an empty string, which keeps roots and dirs at one entry per
      // call and lets a test compare them whole.
      roots.push_back(root ? root->string() : "");
    }
    return script_(ctx);
  }
  bool HealthCheck(const platform::Context&) override { return true; }
  std::string Platform() const override { return "fake"; }
  std::mutex mu;
  std::vector<std::string> dirs;
  // The root the call's context carried to the skill calls under it.
  std::vector<std::string> roots;

 private:
  Script script_;
};

// Runs a layer whose backoff is recorded instead of slept. The members the layer's options use,
// ws, waits and onWait, are declared before layer: ws.str() is read while layer is being built,
// and the wait hook reaches the other two through this.
struct Rig {
  explicit Rig(std::shared_ptr<llm::LLMProvider> llm, std::shared_ptr<agent::AgentAdapter> adapter = nullptr)
      : layer({.llm = llm, .sandboxDir = ws.str(), .log = quietLogger(), .adapter = std::move(adapter),
               .wait = [this](const platform::Context& ctx, std::chrono::milliseconds d) {
                 waits.push_back(d);
                 // The hook runs before the context is checked, so a cancel made in it already
                 // ends this same wait. Returning false tells the layer to give up instead of
                 // trying again.
                 if (onWait) onWait();
                 return !ctx.isDone();
               },
               .children = service::skill::tools::processChildren()}) {}
  orbilune::testing::TempDir ws;
  std::vector<std::chrono::milliseconds> waits;
  std::function<void()> onWait;
  ExecuteLayer layer;
};

// Without an agent the task goes straight to the code executor; with one, the adapter is tried
// first.
Task taskNamed(std::string name, std::string agent = {}) {
  Task t;
  t.ID = "task-1";
  t.Name = std::move(name);
  t.AssignedAgent = std::move(agent);
  t.Definition.Description = "做一个页面";
  return t;
}

TEST(CalculateBackoff, GrowsThenCyclesAtTheCap) {
  // The values fit a base of 1000 * 2^n ms capped at 60000, plus (n % 3 + 1) / 30 of that base,
  // cut to whole milliseconds. For n = 5 that is 32000 + 3200 = 35200; for n = 6 the base is
  // capped and gives 60000 + 2000 = 62000. Past the cap only the added part changes, so the delays
  // repeat every three attempts.
  const std::int64_t want[] = {2133, 4400, 8266, 17066, 35200, 62000, 64000, 66000, 62000};
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(calculateBackoff(n).count(), want[n - 1]) << n;
}

TEST(PerAttemptTimeout, TheTaskLimitTheEstimateAndTheCap) {
  struct Case {
    std::int64_t timeout, estimate;
    bool adapterRule;
    std::chrono::milliseconds want;
  };
  // A set timeout wins over the estimate, the estimate fills in for a timeout of 0, and 300s is
  // both the default and the cap, so 600000 becomes 300s. A negative timeout depends on the flag:
  // under the adapter rule -5 falls back to 300s, otherwise it is passed on as -5ms.
  const Case cases[] = {{0, 0, false, 300s},      {0, 60000, false, 60s},    {600000, 0, false, 300s},
                        {90000, 0, false, 90s},   {-5, 0, true, 300s},       {-5, 0, false, -5ms}};
  for (const auto& c : cases) {
    Task t;
    t.TimeoutMs = c.timeout;
    t.EstimatedDurationMs = c.estimate;
    EXPECT_EQ(perAttemptTimeout(t, c.adapterRule), c.want) << c.timeout << "/" << c.estimate;
  }
}

TEST(ExecuteTask, RetriesWithBackoffThenReportsTheLastError) {
  struct Case {
    int maxRetries;
    std::vector<std::chrono::milliseconds> waits;
    std::string error;
  };
  // The number in the message counts attempts, the first one included: MaxRetries 1 gives 2
  // attempts with one wait between them. 0 stands for the default of 3 retries, hence 4 attempts
  // and 3 waits. A negative value makes no attempt at all, which leaves the last error empty.
  const Case cases[] = {
      {1, {2133ms}, "all 2 retries failed: code generation failed: down"},
      {0, {2133ms, 4400ms, 8266ms}, "all 4 retries failed: code generation failed: down"},
      {-1, {}, "all 0 retries failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maxRetries);
    auto llm = std::make_shared<ScriptedProvider>(
        [](const platform::Context&, const llm::ChatRequest&) -> platform::Result<llm::ChatResponse> {
          return platform::fail("down");
        });
    // The adapter's refusal sends each attempt on to the code executor, so the error reported is
    // the model's "down" and not "refused".
    auto adapter = std::make_shared<FakeAdapter>(
        [](const platform::Context&) -> platform::Result<agent::TaskResult> { return platform::fail("refused"); });
    Rig rig(llm, adapter);
    Task t = taskNamed("页面", "dev");
    t.MaxRetries = c.maxRetries;
    const ExecutionResult r = rig.layer.ExecuteTask(platform::Context::Background(), t);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Error, c.error);
    EXPECT_EQ(rig.waits, c.waits);
    // Each attempt calls the adapter once, and there is one wait fewer than there are attempts,
    // except at -1, where both are zero.
    EXPECT_EQ(adapter->dirs.size(), c.waits.size() + (c.maxRetries < 0 ? 0 : 1));
  }
}

TEST(ExecuteTask, ACancelDuringTheBackoffAndASlowAttempt) {
  {
    auto llm = std::make_shared<ScriptedProvider>(
        [](const platform::Context&, const llm::ChatRequest&) -> platform::Result<llm::ChatResponse> {
          return platform::fail("down");
        });
    Rig rig(llm);
    auto [ctx, cancel] = platform::WithCancel(platform::Context::Background());
    // The cancel comes from inside the first backoff. The run then ends with the cancel error and
    // not with the "retries failed" summary.
    rig.onWait = cancel;
    EXPECT_EQ(rig.layer.ExecuteTask(ctx, taskNamed("t")).Error, "context cancelled");
  }
  {
    auto slow = std::make_shared<FakeAdapter>([](const platform::Context& ctx) -> platform::Result<agent::TaskResult> {
      // Answers only well after its attempt has been given up.
      ctx.wait();
      std::this_thread::sleep_for(200ms);
      return agent::TaskResult{.Success = true};
    });
    Rig rig(ScriptedProvider::replying(kHtml), slow);
    Task t = taskNamed("t", "dev");
    // Each attempt gets 100ms of its own. The adapter's late success must be ignored, so both
    // attempts count as timeouts and the second one's error is reported.
    t.TimeoutMs = 100;
    t.MaxRetries = 1;
    EXPECT_EQ(rig.layer.ExecuteTask(platform::Context::Background(), t).Error,
              "all 2 retries failed: task timeout after 100ms");
  }
}

TEST(ExecuteTask, AdapterAndCodeExecutorRoutes) {
  {
    // When the adapter call itself fails, the code executor takes over within the same attempt;
    // the output keeps the assigned agent's ID and marks the fallback.
    auto failing = std::make_shared<FakeAdapter>(
        [](const platform::Context&) -> platform::Result<agent::TaskResult> { return platform::fail("no"); });
    Rig rig(ScriptedProvider::replying(kHtml), failing);
    const ExecutionResult r = rig.layer.ExecuteTask(platform::Context::Background(), taskNamed("页面", "dev"));
    ASSERT_TRUE(r.Success) << r.Error;
    EXPECT_EQ(r.Output.find("fallback")->getBool(), true);
    EXPECT_EQ(*r.Output.find("agent_id")->getString(), "dev");
    EXPECT_EQ(r.Output.find("executed")->getBool(), true);
  }
  {
    auto llm = ScriptedProvider::replying(kHtml);
    // Here the call goes through but its result lacks Success. That is a failed attempt without a
    // fallback, so the model must never be asked.
    auto unsuccessful = std::make_shared<FakeAdapter>(
        [](const platform::Context&) -> platform::Result<agent::TaskResult> { return agent::TaskResult{}; });
    Rig rig(llm, unsuccessful);
    Task t = taskNamed("页面", "dev");
    t.MaxRetries = 1;
    const ExecutionResult r = rig.layer.ExecuteTask(platform::Context::Background(), t);
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(llm->requests().empty());
  }
  {
    // With no agent the output names "default". The task name is made fit for a directory on disk,
    // "a/b c" becoming a_b_c, while the workspace field keeps the name as given.
    Rig rig(ScriptedProvider::replying(kHtml));
    const ExecutionResult r = rig.layer.ExecuteTask(platform::Context::Background(), taskNamed("a/b c"));
    ASSERT_TRUE(r.Success) << r.Error;
    EXPECT_EQ(*r.Output.find("agent_id")->getString(), "default");
    EXPECT_EQ(r.Output.find("fallback")->getBool(), false);
    EXPECT_EQ(*r.Output.find("workspace")->getString(), "a/b c");
    EXPECT_TRUE(std::filesystem::exists(rig.ws.path() / "a_b_c" / "index.html"));
  }
}

// Runs share the layer; each brings its own sandbox, while the layer's own
// is whatever the latest run to start set. Another run's start is put at a
// fixed point of this one: just before it, or while this run is under way
// (after it took its directory, before it writes).
TEST(ExecuteTask, OverlappingRunsWriteOnlyUnderTheirOwnSandbox) {
  orbilune::testing::TempDir s1, s2;
  std::function<void()> meanwhile;
  auto adapter = std::make_shared<FakeAdapter>([&](const platform::Context&) -> platform::Result<agent::TaskResult> {
    // Clearing meanwhile before calling it makes the step run once, on the first adapter call; it
    // being empty afterwards proves that point was reached. The failure returned next forces the
    // code executor to write its files after the other run has changed the layer's sandbox.
    if (auto step = std::exchange(meanwhile, nullptr)) step();
    return platform::fail("no");
  });
  Rig rig(ScriptedProvider::replying(kHtml), adapter);
  struct Case {
    std::string task;
    const orbilune::testing::TempDir& own;
    const orbilune::testing::TempDir& other;
    bool otherStartsFirst;
  };
  // s1 and s2 swap roles between cases, so each case needs a task name of its own. Otherwise the
  // check that the other sandbox lacks the task's directory would find one left by an earlier
  // case.
  const Case cases[] = {{"one", s1, s2, false}, {"two", s2, s1, true}, {"three", s1, s2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    adapter->dirs.clear();
    adapter->roots.clear();
    // By the time this run writes, the layer's own setting is c.other in both orders; only the
    // directory passed to ExecuteTask still says c.own.
    rig.layer.SetSandboxDir(c.own.str());
    if (c.otherStartsFirst) {
      rig.layer.SetSandboxDir(c.other.str());
    } else {
      meanwhile = [&] { rig.layer.SetSandboxDir(c.other.str()); };
    }
    (void)rig.layer.ExecuteTask(platform::Context::Background(), taskNamed(c.task, "dev"), c.own.str());
    EXPECT_FALSE(meanwhile) << "the run never reached its agent";
    EXPECT_TRUE(std::filesystem::exists(c.own.path() / c.task / "index.html"));
    EXPECT_FALSE(std::filesystem::exists(c.other.path() / c.task));
    EXPECT_FALSE(std::filesystem::exists(rig.ws.path() / c.task));
    ASSERT_FALSE(adapter->dirs.empty());
    for (const auto& d : adapter->dirs) EXPECT_EQ(d, c.own.str());
    EXPECT_EQ(adapter->roots, adapter->dirs) << "every skill call of a task works in its run's sandbox";
  }
}

// A layer in autonomous mode whose provider answers the code prompt with
// code and the analysis prompt with analysis; its pauses return at once.
struct AutonomousRig {
  AutonomousRig(std::string code, std::string analysis, std::shared_ptr<agent::AgentAdapter> adapter = nullptr)
      : llm(std::make_shared<ScriptedProvider>(
            [code, analysis](const platform::Context& ctx,
                             const llm::ChatRequest& req) -> platform::Result<llm::ChatResponse> {
              const std::string& prompt = req.Messages.front().Content;
              // An empty code script models a provider that hangs: whatever the prompt, it blocks
              // until the context is done and then fails. Such a rig needs a task with a timeout,
              // or the run would not end.
              if (code.empty()) {
                ctx.wait();
                return platform::fail("model gone");
              }
              if (prompt.starts_with("生成代码完成以下任务")) return llm::ChatResponse{.Content = code};
              if (prompt.starts_with("分析以下执行错误")) return llm::ChatResponse{.Content = analysis};
              return llm::ChatResponse{.Content = "-"};
            })),
        layer({.llm = llm, .sandboxDir = ws.str(), .log = log.logger, .adapter = std::move(adapter),
               .children = service::skill::tools::processChildren(),
               .autonomousPause = [](const platform::Context& ctx, std::chrono::milliseconds) { return ctx.isDone(); }}) {
    // The null arguments leave the executor without skills or an installer. A test that needs
    // skills calls this again with its own.
    layer.EnableAutonomousMode(nullptr, nullptr, nullptr, platform::systemClock());
  }
  orbilune::testing::TempDir ws;
  testing::CapturedLog log;
  std::shared_ptr<ScriptedProvider> llm;
  ExecuteLayer layer;
};

// Gives the keys in the map's own order, and an empty list for a value that is not a map, so a
// comparison fails cleanly instead of dereferencing null.
std::vector<std::string> keysOf(const Value& v) {
  std::vector<std::string> keys;
  if (const auto* m = v.asMap()) {
    for (const auto& [k, _] : *m) keys.push_back(k);
  }
  return keys;
}

TEST(AutonomousMode, OffAtFirstThenEveryTaskGoesToTheAutonomousExecutor) {
  Rig plain(ScriptedProvider::replying(kHtml));
  EXPECT_FALSE(plain.layer.autonomousMode());

  auto adapter = std::make_shared<FakeAdapter>(
      [](const platform::Context&) -> platform::Result<agent::TaskResult> { return agent::TaskResult{.Success = true}; });
  // The reply names b.py before a.py and spells its key "Output"; the result must still list the
  // files sorted and carry the text under "output".
  AutonomousRig rig(R"({"language":"python","files":{"b.py":"x","a.py":"y"},"Output":"done"})", "", adapter);
  EXPECT_TRUE(rig.layer.autonomousMode());
  EXPECT_NE(rig.log.line("autonomous mode enabled").find(R"({"level":"info",)"), std::string::npos) << rig.log.text();

  const ExecutionResult r = rig.layer.ExecuteTask(platform::Context::Background(), taskNamed("页面", "dev"));
  ASSERT_TRUE(r.Success) << r.Error;
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(keysOf(r.Output), (std::vector<std::string>{"autonomous_mode", "files", "name", "output",
                                                        "recovery_attempts", "task_id", "total_attempts",
                                                        "workspace"}));
  EXPECT_EQ(*r.Output.find("task_id")->getString(), "task-1");
  EXPECT_EQ(*r.Output.find("workspace")->getString(), "页面");
  EXPECT_EQ(*r.Output.find("name")->getString(), "页面");
  EXPECT_EQ(*r.Output.find("output")->getString(), "done");
  EXPECT_EQ(*r.Output.find("files"), Value(Value::List{Value("a.py"), Value("b.py")}));
  EXPECT_EQ(r.Output.find("total_attempts")->getInt(), 1);
  // The attempt that succeeds is counted here as well, so a run that works first time reports 1
  // and not 0.
  EXPECT_EQ(r.Output.find("recovery_attempts")->getInt(), 1);
  EXPECT_EQ(r.Output.find("autonomous_mode")->getBool(), true);
  EXPECT_TRUE(adapter->dirs.empty()) << "the adapter route is not taken";
  EXPECT_EQ(rig.llm->requests().size(), 1u);
}

TEST(AutonomousMode, AFailureCarriesTheRecoveryLogAndIsNotRetried) {
  struct Case {
    const char* name;
    const char* analysis;
    std::size_t entries;
  };
  // Both cases end with the same error and the same total of 5. What tells them apart is the log
  // and the number of code prompts: 5 entries and 5 prompts when the analysis says recoverable, 0
  // entries and 1 prompt when it does not.
  const Case cases[] = {
      {"recoverable: every attempt recorded",
       R"({"category":"missing_skill","suggested_action":"install_skill","recoverable":true,"skill_query":"pdf"})", 5},
      {"unrecoverable: none recorded", R"({"category":"env_error","suggested_action":"abort","recoverable":false})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The code reply holds no JSON, so code generation fails each time and its error goes to the
    // analysis prompt.
    AutonomousRig rig("no code here", c.analysis);
    Task t = taskNamed("页面", "dev");
    // One retry by the layer would double the code prompts to 10 in the recoverable case, so the
    // count of 5 below shows that the layer did not retry.
    t.MaxRetries = 1;
    const ExecutionResult r = rig.layer.ExecuteTask(platform::Context::Background(), t);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Error, "failed after 5 attempts");
    EXPECT_EQ(keysOf(r.Output), (std::vector<std::string>{"autonomous_mode", "name", "recovery_log", "task_id",
                                                          "total_attempts", "workspace"}));
    EXPECT_EQ(r.Output.find("total_attempts")->getInt(), 5);
    EXPECT_EQ(r.Output.find("autonomous_mode")->getBool(), true);
    const Value::List* log = r.Output.find("recovery_log")->asList();
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->size(), c.entries);
    for (std::size_t i = 0; i < log->size(); ++i) {
      const Value& e = (*log)[i];
      EXPECT_EQ(keysOf(e), (std::vector<std::string>{"attempt_number", "duration_ms", "error_analysis",
                                                     "error_message", "recovery_action", "recovery_success"}));
      EXPECT_EQ(e.find("attempt_number")->getInt(), static_cast<std::int64_t>(i + 1));
      EXPECT_TRUE(e.find("duration_ms")->getInt());
      EXPECT_EQ(*e.find("recovery_action")->getString(), "install_skill");
      EXPECT_EQ(e.find("recovery_success")->getBool(), false) << "no market installer to install with";
      EXPECT_EQ(*e.find("error_message")->getString(), "code generation failed: no JSON in LLM response");
      // The comparison is for the whole map, so skill_query from the model's analysis must not
      // appear in the entry.
      EXPECT_EQ(*e.find("error_analysis"),
                Value(Value::Map{{"category", Value("missing_skill")},
                                 {"suggested_action", Value("install_skill")},
                                 {"recoverable", Value(true)}}));
    }
    // One autonomous run, however many attempts it made inside: the layer's retries are not used.
    const auto requests = rig.llm->requests();
    const auto codeRequests = std::count_if(requests.begin(), requests.end(), [](const auto& q) {
      return q.Messages.front().Content.starts_with("生成代码完成以下任务");
    });
    EXPECT_EQ(codeRequests, c.entries == 0 ? 1 : 5);
  }
}

// The model blocks until its context ends, so only the 50ms limit can finish the run. It is
// reported as a cancelled context, and the output still carries a recovery log.
TEST(AutonomousMode, TheTasksTimeOutBoundsTheAutonomousRun) {
  AutonomousRig rig("", "");
  Task t = taskNamed("页面");
  t.TimeoutMs = 50;
  const ExecutionResult r = rig.layer.ExecuteTask(platform::Context::Background(), t);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.Error, "context cancelled");
  EXPECT_TRUE(r.Output.find("recovery_log"));
}

// The autonomous executor's skill calls carry the run's sandbox too.
TEST(AutonomousMode, ItsSkillCallsWorkInTheRunsSandbox) {
  service::skill::DispatchTable table;
  std::vector<std::string> roots;
  // The handler notes which root reached it through the call's context; the skill's action finds
  // it by the name "probe", so the two names must agree.
  table.setHandler("probe", [&](const service::skill::ToolCall& c) -> service::skill::ToolResult {
    const std::filesystem::path* root = service::skill::callRootOf(c.ctx);
    roots.push_back(root ? root->string() : "");
    return Value("probed");
  });
  auto skills = service::skill::NewSkillSystem(std::move(table), service::skill::onThisProcess());
  auto probe = std::make_shared<service::skill::Skill>();
  probe->ID = probe->Name = "probe";
  probe->Enabled.store(true);
  // The trigger equals the task name used below, which is what makes the executor call this skill.
  probe->Triggers = {"页面"};
  probe->Actions = {{.Name = "execute", .Handler = "probe"}};
  skills->Register(probe);
  AutonomousRig rig(kHtml, "");
  // Enabling again replaces the executor the rig set up without skills.
  rig.layer.EnableAutonomousMode(skills, nullptr, nullptr, platform::systemClock());
  orbilune::testing::TempDir run;
  const ExecutionResult r = rig.layer.ExecuteTask(platform::Context::Background(), taskNamed("页面"), run.str());
  ASSERT_TRUE(r.Success) << r.Error;
  const ExecutionResult byDefault = rig.layer.ExecuteTask(platform::Context::Background(), taskNamed("页面"));
  ASSERT_TRUE(byDefault.Success) << byDefault.Error;
  // One probe call per run: the first in the directory passed in, the second, which passed none,
  // in the layer's own sandbox.
  EXPECT_EQ(roots, (std::vector<std::string>{run.str(), rig.ws.str()}));
}

// Both updates go to the same task, so the second also shows what a failure leaves alone: the
// error is overwritten, but the output of the earlier success stays because the failed result
// brings none.
TEST(UpdateTaskAfterExecution, SuccessKeepsAnEarlierErrorAndFailureKeepsTheOutput) {
  Task t;
  t.Error = "earlier";
  ExecuteLayer::UpdateTaskAfterExecution(t, {.Success = true, .Output = Value("out")}, *platform::systemClock());
  EXPECT_EQ(t.Status, "completed");
  EXPECT_EQ(t.Error, "earlier");
  EXPECT_EQ(*t.Output.getString(), "out");
  ExecuteLayer::UpdateTaskAfterExecution(t, {.Success = false, .Error = "broke"}, *platform::systemClock());
  EXPECT_EQ(t.Status, "failed");
  EXPECT_EQ(t.Error, "broke");
  EXPECT_EQ(*t.Output.getString(), "out");
  EXPECT_TRUE(t.CompletedAt);
}

}  // namespace
}  // namespace orbilune::collaboration
