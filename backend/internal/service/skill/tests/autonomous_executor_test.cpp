/*
 * Tests the loop that runs a task, analyses each failure, picks a recovery, records the attempt
 * and pauses, for at most five attempts. The fixture drives ExecuteTask against a real SkillSystem
 * whose one skill fails with a text the test sets, while a scripted or HTTP-faked model plays the
 * analyst and code writer. The table tests below it call the steps of that loop directly: the
 * fixed analysis of an error text, the choice of recovery, the cutting of JSON from a reply and
 * the match of a skill to a task.
 */
#include "internal/service/skill/autonomous_executor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "internal/repository/skill_repository.h"
#include "internal/service/skill/market_installer.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/tests/captured_log.h"
#include "internal/service/tests/migrated_db.h"
#include "tests/harness/scripted_provider.h"
#include "pkg/llm/openai_provider.h"
#include "pkg/market/clawhub_client.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::service::skill {

// GoogleTest finds PrintTo by argument-dependent lookup, so it stands in the namespace of the
// printed type and not in the unnamed one below. A failed comparison then shows the fields instead
// of raw bytes.
void PrintTo(const ErrorAnalysisResult& a, std::ostream* os) {
  *os << "{" << a.RootCause << ", " << a.Category << ", " << a.Recoverable << ", " << a.SuggestedAction << ", "
      << a.SkillQuery << "}";
}
void PrintTo(const RecoveryChoice& r, std::ostream* os) { *os << "{" << r.Action << ", " << r.Description << "}"; }

namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::jsonReply;
using orbilune::testing::ScriptedProvider;
using Words = std::vector<std::string>;
using Replies = std::vector<platform::Result<std::string>>;

// Read in binary so that the prompt is compared byte for byte. A file that cannot be opened fails
// the test but does not stop it; the caller then compares against an empty string.
std::string readGolden(const std::string& name) {
  std::ifstream in(std::string(ORBILUNE_SERVICE_GOLDEN_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A registry of one skill, "json-tool", that fits tasks about JSON and whose
// execute action fails with the test's text; the pauses between attempts
// are recorded instead of waited.
class AutonomousExecutorTest : public ::testing::Test {
 protected:
  AutonomousExecutorTest() {
    DispatchTable table;
    // The handler reads skillFailure and onSkillRun through this when it is called, so a test may
    // set them after the fixture is built. The count goes up before the hook runs, which lets a
    // hook test skillRuns == 2 to act within the second run.
    table.setHandler("fake_shell", [this](const ToolCall& c) -> ToolResult {
      ++skillRuns;
      if (onSkillRun) onSkillRun();
      EXPECT_EQ(c.action, "execute");
      EXPECT_EQ(c.params, (Params{{"task", kTask}}));
      return platform::fail(skillFailure);
    });
    skills = std::make_shared<SkillSystem>(std::move(table), onThisProcess());
    auto skill = std::make_shared<Skill>();
    skill->ID = skill->Name = "json-tool";
    skill->Description = "runs shell filters";
    skill->Enabled = true;
    // kTask contains "JSON", so this trigger sends it to the skill; tasks that must miss the skill
    // use another text.
    skill->Triggers = {"JSON"};
    skill->Actions = {{"execute", "fake_shell", {}}};
    skills->Register(skill);
  }

  // The pause reports whether the context is done, and the executor ends the run when it hears
  // true. onPause comes before that check so that a cancel made inside the hook is seen by the
  // same pause.
  AutonomousExecutorOptions options() {
    return {.pause = [this](const platform::Context& ctx, std::chrono::milliseconds d) {
      pauses.push_back(d.count());
      if (onPause) onPause(pauses.size());
      return ctx.isDone();
    }, .clock = platform::systemClock()};
  }
  // Without arguments beyond the model there is no market to install from, and the fixture's own
  // skills serve as the registry.
  AutonomousExecutor executor(std::shared_ptr<llm::LLMProvider> llm,
                              std::shared_ptr<const MarketInstaller> installer = nullptr,
                              std::shared_ptr<SkillSystem> registry = nullptr) {
    return AutonomousExecutor(registry ? registry : skills, nullptr, std::move(installer), std::move(llm), log.logger,
                              options());
  }
  // The recovery chosen for each recorded attempt, in order, so a test can compare the whole
  // course of a run at once.
  static Words recoveries(const AutonomousResult& r) {
    Words out;
    for (const auto& a : r.Attempts) out.push_back(a.RecoveryAction);
    return out;
  }

  static constexpr const char* kTask = "把 JSON 里的价格字段取出来";
  const platform::Context bg = platform::Context::Background();
  testing::CapturedLog log;
  std::shared_ptr<SkillSystem> skills;
  // The error text of each skill run. The executor's records show it with the handler's name in
  // front, as "fake_shell: ...".
  std::string skillFailure;
  int skillRuns = 0;
  std::function<void()> onSkillRun;
  // Milliseconds, one entry for each pause asked for.
  std::vector<int64_t> pauses;
  // Gets the number of pauses so far, this one included, so the first call passes 1.
  std::function<void(std::size_t)> onPause;
};

TEST_F(AutonomousExecutorTest, AMissingCommandIsLookedUpInTheMarketWhenTheModelAnalysisFails) {
  skillFailure = "bash: line 1: jq: command not found";
  FakeHttpServer vendor;
  // The 500 makes the model's analysis fail, which leaves the error text to the fixed table; that
  // table names jq as the missing skill.
  vendor.route("POST", "/v1/chat/completions", jsonReply(500, R"({"error":{"message":"down"}})"));
  FakeHttpServer marketServer;
  testing::MigratedDb db;
  market::ClawHubRuntime quiet;
  quiet.print = [](std::string_view) {};
  // The installer registers into the same skills the executor reads, with the market client
  // pointed at the local fake, which has no route for the search.
  auto installer = NewMarketInstaller(std::make_shared<market::ClawHubClient>(marketServer.baseUrl(), quiet),
                                      repository::NewSkillRepository(db.db, platform::systemClock()), skills);

  const auto r = executor(llm::NewOpenAIProvider(vendor.baseUrl(), "k"), installer).ExecuteTask(bg, "prices", kTask);

  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.Error, "failed after 5 attempts");
  ASSERT_FALSE(marketServer.requests().empty());
  // The search term is the command name taken from the error text, not the task or its name.
  EXPECT_EQ(marketServer.requests().front().target, "/v1/skills?q=jq&limit=10&offset=0");
  ASSERT_EQ(r.Attempts.size(), 5u);
  const auto& first = r.Attempts[0];
  EXPECT_EQ(first.ErrorMessage, "fake_shell: bash: line 1: jq: command not found");
  EXPECT_EQ(first.ErrorAnalysis,
            (ErrorAnalysisResult{"缺少必要的工具或模块", "missing_skill", true, "install_skill", "jq"}));
  EXPECT_EQ(first.RecoveryAction, "install_skill");
  EXPECT_EQ(first.RecoveryDescription, "需要安装技能: jq");
  EXPECT_FALSE(first.RecoverySuccess) << "the market has no such skill and nothing builds one";
  // Each analysis asked the model first, with the executor's own model.
  ASSERT_EQ(vendor.requests().size(), 5u);
  const json asked = json::parse(vendor.requests()[0].body);
  EXPECT_EQ(asked["model"], "MiniMax-M2.7");
  EXPECT_EQ(asked["max_tokens"], 512);
  const auto failed = log.withMessage("skill installation failed");
  // One for each attempt: a failed install does not end the run, and the next attempt meets the
  // same missing command again.
  ASSERT_EQ(failed.size(), 5u);
  EXPECT_EQ(failed[0]["skill"], "jq");
  EXPECT_EQ(failed[0]["component"], "autonomous_executor");
}

TEST_F(AutonomousExecutorTest, AnUnrecoverableFailureEndsTheRunAtOnceWithoutARecordedAttempt) {
  struct Case {
    const char* name;
    std::shared_ptr<llm::LLMProvider> llm;
    const char* failure;
  };
  // Three ways to an unrecoverable verdict. Without a model the fixed table reads "Permission
  // denied"; a reply without JSON falls back to the same table, which ignores case; a JSON reply
  // that leaves out "recoverable" counts as not recoverable, although the table alone would have
  // answered "retry" for "write failed".
  const Case cases[] = {
      {"no model", nullptr, "open /etc/shadow: Permission denied"},
      {"model reply without JSON", std::make_shared<ScriptedProvider>(Replies{std::string("无法分析")}),
       "PERMISSION DENIED"},
      {"model reply with a root cause only", std::make_shared<ScriptedProvider>(Replies{std::string(R"({"root_cause":"磁盘已满"})")}),
       "write failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    skillFailure = c.failure;
    pauses.clear();
    const auto r = executor(c.llm).ExecuteTask(bg, "prices", kTask);
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Error, "failed after 5 attempts");
    // The total is the limit and not the number of runs: each case runs the skill once, as the
    // count of 3 after the loop shows.
    EXPECT_EQ(r.TotalAttempts, 5);
    EXPECT_TRUE(r.Attempts.empty());
    EXPECT_TRUE(pauses.empty());
  }
  EXPECT_EQ(skillRuns, 3);
  EXPECT_EQ(log.withMessage("giving up on task").size(), 3u);
}

TEST_F(AutonomousExecutorTest, CodeErrorsAreFixedTwiceThenDecomposedWithGrowingPauses) {
  skillFailure = "main.go:3: syntax error: unexpected newline";
  const auto r = executor(nullptr).ExecuteTask(bg, "prices", kTask);
  EXPECT_EQ(r.Error, "failed after 5 attempts");
  EXPECT_EQ(r.TotalAttempts, 5);
  // The first two attempts, index 0 and 1, try a fix; from index 2 on the same error leads to
  // decompose.
  EXPECT_EQ(recoveries(r), (Words{"fix_and_retry", "fix_and_retry", "decompose", "decompose", "decompose"}));
  EXPECT_EQ(r.Attempts[1].RecoveryDescription, "修复代码后重试");
  EXPECT_EQ(r.Attempts[2].RecoveryDescription, "将复杂任务分解为简单步骤");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(r.Attempts[i].AttemptNumber, i + 1);
    // With no model there is nothing to fix or split the task with, yet the recovery still counts
    // as successful and the loop goes on.
    EXPECT_TRUE(r.Attempts[i].RecoverySuccess);
    ASSERT_TRUE(r.Attempts[i].ExecutionOutput);
    EXPECT_FALSE(r.Attempts[i].ExecutionOutput->Success);
    EXPECT_EQ(r.Attempts[i].ExecutionOutput->Error, "fake_shell: " + skillFailure);
  }
  // The pause follows the fifth attempt too.
  EXPECT_EQ(pauses, (std::vector<int64_t>{500, 800, 1100, 1400, 1700}));
  EXPECT_EQ(log.withMessage("autonomous execution failed").at(0)["attempts"], 5);
}

TEST_F(AutonomousExecutorTest, ACancelledPauseEndsTheRunWithTheAttemptsSoFar) {
  skillFailure = "connection reset by peer";
  auto [ctx, cancel] = platform::WithCancel(bg);
  // The init-capture copies the structured binding into the hook. Cancelling at pause 2 lets two
  // attempts finish and be recorded, and the third does not start.
  onPause = [cancel = cancel](std::size_t n) {
    if (n == 2) cancel();
  };
  const auto r = executor(nullptr).ExecuteTask(ctx, "prices", kTask);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.Error, "context cancelled");
  // A cancelled run leaves TotalAttempts at 0, so the attempts made have to be counted from
  // Attempts.
  EXPECT_EQ(r.TotalAttempts, 0);
  ASSERT_EQ(r.Attempts.size(), 2u);
  EXPECT_EQ(recoveries(r), (Words{"retry", "retry"}));
  EXPECT_EQ(r.Attempts[0].RecoveryDescription, "重试执行");
  EXPECT_EQ(skillRuns, 2);
}

// The real pause: a context that ends during attempt 2 ends the wait after it.
TEST_F(AutonomousExecutorTest, TheDefaultPauseEndsWithTheContext) {
  skillFailure = "connection reset by peer";
  auto [ctx, cancel] = platform::WithCancel(bg);
  onSkillRun = [this, cancel = cancel] {
    if (skillRuns == 2) cancel();
  };
  // Built without the fixture's options, so no pause is given and the executor falls back to its
  // own, which really waits. The first pause runs its full length here, as the cancel only comes
  // in the second run.
  const AutonomousExecutor exec(skills, nullptr, nullptr, nullptr, log.logger, {.clock = platform::systemClock()});
  const auto r = exec.ExecuteTask(ctx, "prices", kTask);
  EXPECT_EQ(r.Error, "context cancelled");
  EXPECT_EQ(r.Attempts.size(), 2u);
  EXPECT_EQ(r.TotalAttempts, 0);
}

TEST_F(AutonomousExecutorTest, WithoutAFittingSkillTheModelWritesCodeAndItsAnalysisDecides) {
  // The replies are used up in order: the first attempt's code, the analysis of its failure, the
  // split into subtasks, then the second attempt's code. A further or missing model call would
  // shift them all.
  auto vendor = std::make_shared<ScriptedProvider>(Replies{
      std::string("我先想一想"),  // code without JSON
      std::string(R"({"root_cause":"任务太大","category":"timeout","recoverable":true,"suggested_action":"decompose"})"),
      std::string(R"(子任务如下：{"subtasks":["读取文件","提取价格"]})"),
      std::string("```json\n{\"language\":\"python\",\"files\":{\"main.py\":\"print(1)\",\"util.py\":\"\"},"
                  "\"explanation\":\"两文件\",\"output\":\"done\"}\n```"),
  });
  const std::string task = "汇总本周销售数据";  // fits no trigger and no word of json-tool
  const auto r = executor(vendor).ExecuteTask(bg, "sales", task);

  ASSERT_TRUE(r.Success) << r.Error;
  EXPECT_EQ(r.TotalAttempts, 2);
  EXPECT_EQ(r.Output, "done") << "the key Output is matched in any case";
  // Sorted because the order in which the files are listed is not part of what is tested.
  Words files = r.FilesCreated;
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (Words{"main.py", "util.py"}));
  EXPECT_EQ(skillRuns, 0);
  ASSERT_EQ(r.Attempts.size(), 2u);
  EXPECT_EQ(r.Attempts[0].ErrorMessage, "code generation failed: no JSON in LLM response");
  // The model's own analysis is taken as it stands, root cause included; the missing skill query
  // becomes an empty string.
  EXPECT_EQ(r.Attempts[0].ErrorAnalysis, (ErrorAnalysisResult{"任务太大", "timeout", true, "decompose", ""}));
  EXPECT_EQ(r.Attempts[0].RecoveryDescription, "将任务分解为更小的子任务");
  EXPECT_TRUE(r.Attempts[1].ExecutionOutput && r.Attempts[1].ExecutionOutput->Success);
  // The count comes from the array inside the third reply, so the JSON was found despite the text
  // before it.
  EXPECT_EQ(log.withMessage("task decomposed for retry").at(0)["subtask_count"], 2);

  const auto asked = vendor->requests();
  ASSERT_EQ(asked.size(), 4u);
  struct Want {
    const char* golden;
    double temperature;
    int64_t maxTokens;
  };
  // One row for each request, in the order of the replies above. The first and last share a golden
  // file: the second code prompt is the same as the first, so the subtasks do not show up in it.
  const Want wants[] = {{"autonomous_code_prompt.txt", 0.3, 4096},
                        {"autonomous_analysis_prompt.txt", 0.1, 512},
                        {"autonomous_decompose_prompt.txt", 0.3, 512},
                        {"autonomous_code_prompt.txt", 0.3, 4096}};
  for (std::size_t i = 0; i < asked.size(); ++i) {
    SCOPED_TRACE(wants[i].golden);
    EXPECT_EQ(asked[i].Model, "MiniMax-M2.7");
    EXPECT_EQ(asked[i].Temperature, wants[i].temperature);
    EXPECT_EQ(asked[i].MaxTokens, wants[i].maxTokens);
    // Stops the test here if the list is empty, before index 0 is read.
    ASSERT_EQ(asked[i].Messages.size(), 1u);
    EXPECT_EQ(asked[i].Messages[0].Role, "user");
    EXPECT_EQ(asked[i].Messages[0].Content, readGolden(wants[i].golden));
  }
}

TEST_F(AutonomousExecutorTest, WithNeitherAFittingSkillNorAModelNothingCanRun) {
  const auto r = executor(nullptr).ExecuteTask(bg, "sales", "汇总本周销售数据");
  ASSERT_EQ(r.Attempts.size(), 5u);
  // Nothing ran, so there is no output to report and the cause is in Error alone. In the runs
  // where the skill itself failed, ExecutionOutput is set and carries the error.
  EXPECT_FALSE(r.Attempts[0].ExecutionOutput);
  ASSERT_TRUE(r.Attempts[0].Error);
  EXPECT_EQ(r.Attempts[0].Error->message(), "no execution method available");
  EXPECT_EQ(r.Attempts[0].ErrorAnalysis.RootCause, "no execution method available");
  // The message fits no rule of the fixed table, so it becomes its own root cause and the
  // suggestion is a plain retry.
  EXPECT_EQ(recoveries(r)[0], "retry");
}

TEST(AutonomousAnalysis, TheFixedTableTakesTheFirstRuleThatApplies) {
  struct Case {
    const char* failure;
    ErrorAnalysisResult want;
  };
  // The rules are tried in order and ignore case. For a missing tool the last field is the name
  // found in the text: jq before "command not found", or the quoted name of a module. It stays
  // empty when the text offers neither, as with the missing data.csv. A text that fits no rule is
  // kept whole as the root cause.
  const Case cases[] = {
      {"sh: 1: jq: command not found", {"缺少必要的工具或模块", "missing_skill", true, "install_skill", "jq"}},
      {"Error: Cannot find module 'left-pad'\nRequire stack:",
       {"缺少必要的工具或模块", "missing_skill", true, "install_skill", "left-pad"}},
      {"module not found: No module named \"requests\"",
       {"缺少必要的工具或模块", "missing_skill", true, "install_skill", "requests"}},
      // Python's own text names no rule-1 words.
      {"ModuleNotFoundError: No module named 'requests'",
       {"ModuleNotFoundError: No module named 'requests'", "unknown", true, "retry", ""}},
      {"open data.csv: no such file or directory", {"缺少必要的工具或模块", "missing_skill", true, "install_skill", ""}},
      // "not found" comes before "undefined" and "permission denied".
      {"undefined: x not found, permission denied", {"缺少必要的工具或模块", "missing_skill", true, "install_skill", ""}},
      {"Compile Error at line 3", {"代码语法或编译错误", "code_error", true, "fix_code", ""}},
      {"request Timed Out", {"执行超时", "timeout", true, "decompose", ""}},
      {"Access Denied", {"权限不足", "env_error", false, "abort", ""}},
      {"磁盘已满", {"磁盘已满", "unknown", true, "retry", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    EXPECT_EQ(heuristicAnalysis(c.failure), c.want);
  }
}

TEST(AutonomousAnalysis, RecoveriesFollowTheSuggestedActionAndTheAttempt) {
  struct Case {
    const char* suggested;
    int index;
    RecoveryChoice want;
  };
  // The index counts from 0, so fix_code turns into decompose at the third attempt. "abort" still
  // maps to a retry here; ExecuteTask ends an unrecoverable run before the recovery is recorded.
  const Case cases[] = {
      {"retry", 4, {"retry", "重试执行"}},
      {"fix_code", 1, {"fix_and_retry", "修复代码后重试"}},
      {"fix_code", 2, {"decompose", "将复杂任务分解为简单步骤"}},
      {"decompose", 0, {"decompose", "将任务分解为更小的子任务"}},
      {"install_skill", 0, {"install_skill", "需要安装技能: pdf"}},
      {"abort", 0, {"retry", "尝试重新执行"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.suggested) + " " + std::to_string(c.index));
    EXPECT_EQ(determineRecoveryAction({.SuggestedAction = c.suggested, .SkillQuery = "pdf"}, c.index), c.want);
  }
}

TEST(AutonomousAnalysis, JsonIsCutFromTheReplyObjectFirst) {
  struct Case {
    const char* reply;
    std::optional<std::string> want;
  };
  // In the first reply both an object and an array could be cut; the object wins, so the result is
  // {"a":[1]} and not [1]. Braces in the wrong order give nothing instead of a reversed range.
  const Case cases[] = {
      {"  说明 {\"a\":[1]} 结束 ", R"({"a":[1]})"},
      {"列表 [1, 2] 完", "[1, 2]"},
      {"} 反了 {", std::nullopt},
      {"没有 JSON", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(extractJSONFromLLMResponse(c.reply), c.want);
  }
}

TEST(AutonomousAnalysis, ASkillFitsByTriggerOrByALongWordOfItsDescription) {
  struct Case {
    std::vector<std::string> triggers;
    const char* skillDescription;
    const char* task;
    bool fits;
  };
  // Triggers and description words are looked for inside the task without regard to case. An empty
  // trigger is contained in any text, so it fits every task. In the third row "documents" makes
  // the match, since "converts" does not occur in the task. In the last row 表格工具 has no space to
  // split it at and does not occur whole in 处理表格.
  const Case cases[] = {
      {{"PDF"}, "", "convert the pdf", true},
      {{""}, "", "anything", true},
      {{}, "Converts Documents to text", "convert DOCUMENTS now", true},
      {{}, "reads a map", "map it", false},  // words of 3 bytes or fewer never fit
      {{"xlsx"}, "表格工具", "处理表格", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    EXPECT_EQ(skillMatchesTask(c.triggers, c.skillDescription, c.task), c.fits);
  }
}

}  // namespace
}  // namespace orbilune::service::skill
