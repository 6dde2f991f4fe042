/*
 * Checks how a workflow run becomes a report and how that report becomes text. The helpers build
 * tasks, put them in a run with fixed times, and make a layer with or without a scripted model;
 * GenerateReport then works on that run. Without a model, or when its calls fail, the summary and
 * failure analysis are fixed sentences, so the expected texts can be written out in full. With a
 * model, the recorded requests are compared to the exact prompts. FormatReport and formatDuration
 * are checked last, against a golden file and literal strings.
 */
#include "internal/collaboration/report_layer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "internal/collaboration/tests/layer_test_support.h"

namespace orbilune::collaboration {
namespace {

using namespace std::chrono_literals;
using platform::Value;
using testing::quietLogger;
using testing::ScriptedProvider;
using testing::readGolden;

// A fixed instant, so that the durations computed from it are exact numbers and do not depend on
// when the test runs.
const TimePoint kStart = TimePoint{} + 1'700'000'000s;

// StartedAt and CompletedAt stay unset; a test that wants a task to count towards the average
// duration sets both itself.
std::shared_ptr<Task> task(std::string id, std::string status, Value output = {}, std::string error = {}) {
  auto t = std::make_shared<Task>();
  t->ID = id;
  t->Name = "任务" + id;
  t->Status = std::move(status);
  t->Output = std::move(output);
  t->Error = std::move(error);
  return t;
}

// Tasks are keyed by ID, so two tasks with one ID would leave a single entry. The 90 s between
// creation and completion show up as 90'000 ms in the metrics and as "1.5min" in the summary
// prompt.
WorkflowRun runOf(std::vector<std::shared_ptr<Task>> tasks) {
  WorkflowRun run;
  run.ID = "run-1";
  run.WorkflowID = "run-1";
  run.CreatedAt = kStart;
  run.CompletedAt = kStart + 90s;
  for (auto& t : tasks) run.Tasks[t->ID] = t;
  return run;
}

// A null provider makes the layer use its fixed sentences. The bound limits a model call, and a
// test with a stuck provider passes a short one.
ReportLayer layerWith(std::shared_ptr<llm::LLMProvider> llm, std::chrono::milliseconds bound = kReportCallTimeout) {
  return ReportLayer({.llm = std::move(llm), .log = quietLogger(), .clock = platform::systemClock(), .callTimeout = bound});
}

Value filesOutput(std::string workspace, Value::List files) {
  return Value(Value::Map{{"workspace", Value(std::move(workspace))}, {"files", Value(std::move(files))}});
}

// A cancelled task counts as failed, and a run without tasks is a success. A task that is
// completed but not verified adds to the total alone: two tasks there give 1 completed, 0 failed
// and still "success".
TEST(GenerateReport, StatusAndCountsFromTheTaskStatuses) {
  struct Case {
    const char* name;
    std::vector<std::string> statuses;
    std::string want;
    int completed;
    int failed;
  };
  const Case cases[] = {
      {"one verified, one failed", {"verified", "failed"}, "partial", 1, 1},
      {"only failed or cancelled", {"failed", "cancelled"}, "failed", 0, 2},
      {"no tasks", {}, "success", 0, 0},
      {"completed but never verified", {"completed", "verified"}, "success", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::shared_ptr<Task>> tasks;
    // The index serves as ID, which keeps the map keys distinct and the total equal to the number
    // of statuses.
    for (std::size_t i = 0; i < c.statuses.size(); ++i) tasks.push_back(task(std::to_string(i), c.statuses[i]));
    auto layer = layerWith(nullptr);
    const RunReport r = layer.GenerateReport(runOf(tasks));
    EXPECT_EQ(r.Status, c.want);
    // 90'000 ms is the span set by runOf; the average is 0 because none of these tasks has times.
    EXPECT_EQ(r.Metrics, (Metrics{static_cast<int>(c.statuses.size()), c.completed, c.failed, 90'000, 0}));
    EXPECT_EQ(r.Summary, "工作流已完成，" + std::to_string(c.completed) + "/" + std::to_string(c.statuses.size()) +
                             " 个任务已验证。");
    EXPECT_EQ(r.FailureAnalysis,
              c.failed ? std::to_string(c.failed) + " 个任务失败，请查看各任务日志了解详情。" : std::string());
  }
}

TEST(GenerateReport, FilesAndFoldersOnceEachAndTheDurations) {
  auto a = task("a", "verified", filesOutput("页面", {Value("index.html"), Value("style.css")}));
  a->StartedAt = kStart;
  a->CompletedAt = kStart + 1500ms;
  auto b = task("b", "verified", filesOutput("页面", {Value("index.html")}));
  b->StartedAt = kStart;
  b->CompletedAt = kStart + 2001ms;
  // The three keys treat odd values differently: "artifacts" drops the number but keeps the empty
  // string, while "files" is ignored as a whole because one of its entries is not text, so
  // "mixed.txt" must not appear.
  auto c = task("c", "verified",
                Value(Value::Map{{"file", Value("app.js")},
                                 {"artifacts", Value(Value::List{Value(""), Value(3), Value("notes.md")})},
                                 {"files", Value(Value::List{Value("mixed.txt"), Value(1)})}}));
  auto d = task("d", "verified", Value("not a map"));
  WorkflowRun run = runOf({a, b, c, d});
  // With no completion time the total runs up to the clock's now, 5 s after kStart, hence 5000 ms
  // below.
  run.CompletedAt.reset();
  auto clock = std::make_shared<platform::FakeClock>(kStart + 5s);
  ReportLayer layer({.llm = nullptr, .log = quietLogger(), .clock = clock});
  const RunReport r = layer.GenerateReport(run);
  EXPECT_EQ(r.Artifacts, (std::vector<std::string>{"index.html", "style.css", "app.js", "", "notes.md"}));
  EXPECT_EQ(r.Workspaces, std::vector<std::string>{"页面"});
  EXPECT_EQ(r.Metrics.TotalDurationMs, 5000);
  // Only a and b have times: (1500 + 2001) / 2 = 1750.5, cut to 1750.
  EXPECT_EQ(r.Metrics.AvgTaskDurationMs, 1750);
  EXPECT_EQ(r.StartedAt, kStart);
  // The clock's time is used for the total but is not reported as a completion time.
  EXPECT_FALSE(r.CompletedAt);
}

TEST(GenerateReport, ModelPromptsAndTheirSettings) {
  auto done = task("a", "verified");
  done->StartedAt = kStart;
  done->CompletedAt = kStart + 1200ms;
  auto broken = task("b", "failed", {}, "编译失败");
  auto stopped = task("c", "cancelled", {}, "被取消");
  auto waiting = task("d", "pending");
  const auto llm = std::make_shared<ScriptedProvider>(
      [](const platform::Context&, const llm::ChatRequest& req) -> platform::Result<llm::ChatResponse> {
        // The answer depends on how the prompt opens, so a mix-up of the two prompts would swap
        // the texts checked below.
        return llm::ChatResponse{.Content = req.Messages[0].Content.starts_with("请分析") ? "分析" : "摘要"};
      });
  auto layer = layerWith(llm);
  const RunReport r = layer.GenerateReport(runOf({done, broken, stopped, waiting}));
  EXPECT_EQ(r.Summary, "摘要");
  EXPECT_EQ(r.FailureAnalysis, "分析");

  const auto requests = llm->requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& req : requests) {
    EXPECT_EQ(req.Model, "MiniMax-M2.7");
    EXPECT_EQ(req.Temperature, 0.3);
    EXPECT_EQ(req.MaxTokens, 512);
    ASSERT_EQ(req.Messages.size(), 1u);
    EXPECT_EQ(req.Messages[0].Role, "user");
  }
  // The summary is asked for first. A task without times leaves the place after its status blank,
  // an unfinished one shows its raw status, and the list of failed tasks names the failed one but
  // not the cancelled one.
  EXPECT_EQ(requests[0].Messages[0].Content,
            "请用简洁的中文生成工作流执行摘要。\n\n任务列表:\n"
            "- 任务a: ✅ 已完成 (1200毫秒)\n- 任务b: ❌ 失败 \n- 任务c: \u26A0\uFE0F 已取消 \n- 任务d: pending \n\n"
            "指标: 1/4 已完成，总耗时 1.5min。\n\n失败任务: 任务b: 编译失败\n\n请简要总结（2-3句话）完成的工作内容。");
  // Unlike the summary's list, the analysis also covers the cancelled task.
  EXPECT_EQ(requests[1].Messages[0].Content,
            "请分析这些任务失败的原因并建议修复方案：\n\n任务: 任务b\n错误: 编译失败\n\n任务: 任务c\n错误: 被取消\n\n\n"
            "请用中文简要分析（1-2段）根本原因模式和推荐修复方案。");
}

TEST(GenerateReport, AFailedOrStuckModelCallGivesTheFixedSentences) {
  const std::shared_ptr<ScriptedProvider> providers[] = {
      std::make_shared<ScriptedProvider>([](const platform::Context&, const llm::ChatRequest&)
                                             -> platform::Result<llm::ChatResponse> { return platform::fail("down"); }),
      // Waits for its deadline, as a vendor that never answers would.
      std::make_shared<ScriptedProvider>(
          [](const platform::Context& ctx, const llm::ChatRequest&) -> platform::Result<llm::ChatResponse> {
            // Returns once the context is done, so the error read next is set. If the layer put no
            // deadline on the call, this test would hang.
            ctx.wait();
            return platform::fail(*ctx.err());
          }),
  };
  for (const auto& llm : providers) {
    auto layer = layerWith(llm, 50ms);
    const RunReport r = layer.GenerateReport(runOf({task("a", "verified"), task("b", "failed")}));
    EXPECT_EQ(r.Summary, "工作流已完成，1/2 个任务已验证。");
    EXPECT_EQ(r.FailureAnalysis, "1 个任务失败，请查看各任务日志了解详情。");
  }
}

// The unit is chosen before rounding: 59999 is below a minute, so it stays in seconds and rounds
// up to "60.0s". 1250 is exactly 1.25 s, a tie that prints as "1.2s".
TEST(FormatDuration, UnitsAtTheirBoundaries) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0ms"},          {999, "999ms"},         {1000, "1.0s"},          {1250, "1.2s"},
      {59999, "60.0s"},    {60000, "1.0min"},      {3599999, "60.0min"},    {3600000, "1.0h"},
      {5400000, "1.5h"},
  };
  for (const auto& [ms, want] : cases) EXPECT_EQ(formatDuration(ms), want) << ms;
}

// Both tasks name index.html, in different workspaces, and one of them failed, so the golden text
// covers a partial run.
TEST(FormatReport, AFixtureRunWithoutAProviderMatchesTheGoldenText) {
  auto a = task("a", "verified", filesOutput("首页", {Value("index.html"), Value("style.css")}));
  a->StartedAt = kStart;
  a->CompletedAt = kStart + 2500ms;
  auto b = task("b", "failed", filesOutput("接口", {Value("index.html")}), "exit status 1");
  auto layer = layerWith(nullptr);
  EXPECT_EQ(ReportLayer::FormatReport(layer.GenerateReport(runOf({a, b}))), readGolden("run_report_partial.txt"));
}

TEST(FormatReport, SectionsLeftOutWhenEmpty) {
  RunReport r;
  r.WorkflowID = "wf";
  r.Status = "success";
  EXPECT_EQ(ReportLayer::FormatReport(r), "📊 工作流执行报告: wf\n\n状态: ✅ 成功\n任务: 0/0 完成\n耗时: 0ms\n\n");
  // A status the formatter does not know is shown as a failure.
  r.Status = "odd";
  r.Summary = "做完了";
  EXPECT_EQ(ReportLayer::FormatReport(r),
            "📊 工作流执行报告: wf\n\n状态: ❌ 失败\n任务: 0/0 完成\n耗时: 0ms\n\n📝 摘要\n做完了\n\n");
}

}  // namespace
}  // namespace orbilune::collaboration
