/*
 * Checks how CmdBatchTool works through a list of shell commands and what it reports for the batch
 * and for each item. The batch helper hands a list to a tool built on a ShellCommandSkill, so
 * echo, ls and pwd really run, and resultsOf takes out the entries to compare. The cases set
 * stopping at a failure against going on, and cover items that cannot run, the shared working
 * directory and a missing list.
 */
#include "internal/service/skill/tools/cmd_batch_tool.h"

#include <gtest/gtest.h>

#include "internal/service/skill/tools/tests/command_fixture.h"
#include "internal/service/skill/tools/tests/tool_test_support.h"
#include "internal/service/skill/tools/tool_result.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;
using testing::TempDir;
using testing::textAt;

// Sets commands in more, replacing an entry of that name, so a test passes only the other
// parameters.
platform::Result<Value> batch(Value::List commands, Value::Map more = {}) {
  more["commands"] = Value(std::move(commands));
  return NewCmdBatchTool(NewShellCommandSkill(processChildren())).Execute(bg(), more);
}

// The answer must hold a results list and must outlive the reference returned here.
const Value::List& resultsOf(const Value& answer) { return *answer.find("results")->asList(); }

// The temporary directory is the working directory, never part of a line: its
// path may hold a text the command checks refuse (say "0x").
TEST(CmdBatch, AFailureStopsTheBatchUnlessToldToGoOn) {
  TempDir dir;
  const Value::List commands{"echo one", "ls missing", "echo three"};
  auto stopped = batch(commands, {{"working_dir", dir.str()}});
  ASSERT_TRUE(stopped) << stopped.error().message();
  EXPECT_EQ(at(*stopped, "success"), Value(false));
  // A zero-based index: 1 is the ls command. The total stays 3 although the third command never
  // ran and has no entry in results.
  EXPECT_EQ(at(*stopped, "stopped_at"), Value(1));
  EXPECT_EQ(at(*stopped, "succeeded"), Value(1));
  EXPECT_EQ(at(*stopped, "failed"), Value(1));
  EXPECT_EQ(at(*stopped, "total"), Value(3));
  ASSERT_EQ(resultsOf(*stopped).size(), 2u);
  EXPECT_EQ(resultsOf(*stopped)[0],
            Value(Value::Map{{"index", 0}, {"command", "echo one"}, {"success", true}, {"output", "one\n"},
                             {"error", ""}, {"exit_code", 0}}));
  const Value& second = resultsOf(*stopped)[1];
  EXPECT_EQ(at(second, "index"), Value(1));
  EXPECT_EQ(at(second, "success"), Value(false));
  // The command's own exit code comes through; GNU ls exits with 2 when a path it was given is
  // missing.
  EXPECT_EQ(at(second, "exit_code"), Value(2));

  // Only the exact text "continue" goes on; another case or an empty text stops like the default.
  for (const char* other : {"stop", "Continue", ""}) {
    auto same = batch(commands, {{"working_dir", dir.str()}, {"error_strategy", other}});
    ASSERT_TRUE(same);
    EXPECT_EQ(at(*same, "stopped_at"), Value(1)) << other;
  }
  auto all = batch(commands, {{"working_dir", dir.str()}, {"error_strategy", "continue"}});
  ASSERT_TRUE(all);
  // -1 means the batch ran to its end, even though one command failed.
  EXPECT_EQ(at(*all, "stopped_at"), Value(-1));
  EXPECT_EQ(at(*all, "succeeded"), Value(2));
  EXPECT_EQ(at(*all, "failed"), Value(1));
  ASSERT_EQ(resultsOf(*all).size(), 3u);
  EXPECT_EQ(at(resultsOf(*all)[2], "output"), Value("three\n"));
}

TEST(CmdBatch, ItemsThatAreNoCommandsAreRecordedAsFailed) {
  auto got = batch({"echo a", 5.0, "LS", "", "echo b"}, {{"error_strategy", "continue"}});
  ASSERT_TRUE(got);
  const auto& results = resultsOf(*got);
  ASSERT_EQ(results.size(), 5u);
  // Nothing ran, so exit_code is 0 on a failed item; success is what tells them apart.
  EXPECT_EQ(results[1], Value(Value::Map{{"index", 1}, {"command", ""}, {"success", false}, {"output", ""},
                                         {"error", "无效的命令格式"}, {"exit_code", 0}}));
  EXPECT_EQ(results[2], Value(Value::Map{{"index", 2}, {"command", "LS"}, {"success", false}, {"output", ""},
                                         {"error", "command \"LS\" is not in the allowed list"}, {"exit_code", 0}}));
  EXPECT_EQ(textAt(results[3], "error"), "missing 'command' parameter");
  EXPECT_EQ(at(*got, "succeeded"), Value(2));
  EXPECT_EQ(at(*got, "failed"), Value(3));

  // A number never stops the batch, even under "stop".
  auto stop = batch({"echo a", 5.0, "echo b"});
  ASSERT_TRUE(stop);
  // All three items have an entry, so echo b still ran after the number.
  EXPECT_EQ(resultsOf(*stop).size(), 3u);
  EXPECT_EQ(at(*stop, "stopped_at"), Value(-1));
  EXPECT_EQ(at(*stop, "failed"), Value(1));
}

TEST(CmdBatch, WorkingDirIsEveryCommandsDirectory) {
  TempDir dir;
  auto got = batch({"pwd", "pwd"}, {{"working_dir", dir.str()}});
  ASSERT_TRUE(got);
  for (const Value& r : resultsOf(*got)) EXPECT_EQ(at(r, "output"), Value(dir.str() + "\n"));
}

TEST(CmdBatch, NoCommandsAnswersTheMapAndTheErrorAtOnce) {
  const CmdBatchTool tool = NewCmdBatchTool(NewShellCommandSkill(processChildren()));
  // No list, an empty list and a text in place of a list get the same answer.
  for (const Value::Map& params : {Value::Map{}, Value::Map{{"commands", Value::list()}},
                                   Value::Map{{"commands", "echo a"}}}) {
    auto got = tool.Execute(bg(), params);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "缺少commands参数");
    // The error value carries a result map too, whose text is longer than the error's message.
    const auto* both = platform::as<ResultWithError>(got.error());
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->result, Value(Value::Map{{"error", "缺少commands参数或命令列表为空"}}));
  }
}

}  // namespace
}  // namespace orbilune::service::skill::tools
