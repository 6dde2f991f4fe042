/*
 * Checks a tool that runs a list of steps repeatedly, either a number of times or until a
 * condition ends the loop, and reports what happened in one map. A small executor stands in for
 * the real tools, records their names and fails on request, so the tests can tell a failing step
 * from a badly formed one. In these tests Execute always returns a value: step failures are
 * collected as texts under errors, and stopped tells whether the loop was cut short. The loop also
 * writes its counters into the parameter map of each step.
 */
#include "internal/service/skill/tools/loop_execute_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/service/skill/tools/tests/tool_test_support.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;

// Records each call and succeeds, or fails for the tool named "broken".
struct RecordingExecutor {
  std::vector<std::string> calls;
  // The returned function holds a pointer to this object, so the recorder must outlive the tool it
  // is bound to. The tests declare it first.
  StepExecutor bind() {
    return [this](const platform::Context&, const std::string& tool, const Value::Map&) -> platform::Result<Value> {
      calls.push_back(tool);
      if (tool == "broken") return platform::fail("boom");
      return Value(Value::Map{{"success", false}, {"error", "inside the map"}});
    };
  }
};

// A failed call is recorded as a test failure and gives a null value, so the comparisons that
// follow fail as well.
Value run(const LoopExecuteTool& tool, const Value::Map& params) {
  const auto got = tool.Execute(platform::Context::Background(), params);
  EXPECT_TRUE(got.has_value());
  return got.value_or(Value());
}

// Without parameters the loop defaults to one iteration. Lists that received nothing, here steps
// and errors, are null and not empty lists.
TEST(LoopExecute, NoParametersRunOneEmptyIteration) {
  const Value got = run(LoopExecuteTool{}, {});
  EXPECT_EQ(got, Value(Value::Map{
                     {"iterations", int64_t{1}},
                     {"results", Value::List{Value::Map{{"iteration", int64_t{1}}, {"executed", true}, {"steps", Value()}}}},
                     {"stopped", false},
                     {"total_steps", int64_t{0}},
                     {"errors", Value()},
                 }));
}

TEST(LoopExecute, BadStepsBecomeErrorTextsAndExitOnErrorStopsAfterTheIteration) {
  for (const bool exitOnError : {false, true}) {
    SCOPED_TRACE(exitOnError);
    RecordingExecutor exec;
    // The second step has no tool_name, so it adds an error in each iteration but never reaches
    // the executor.
    const Value steps = Value::List{Value::Map{{"tool_name", "echo"}}, Value::Map{{"params", Value::Map{}}}};
    const Value got = run(LoopExecuteTool(exec.bind()),
                          {{"times", int64_t{3}}, {"steps", steps}, {"exit_on_error", exitOnError}});
    const int64_t n = exitOnError ? 1 : 3;
    EXPECT_EQ(at(got, "iterations"), Value(n));
    EXPECT_EQ(at(got, "stopped"), Value(exitOnError));
    // Badly formed steps count too: two steps over three iterations give 6, or 2 when the loop
    // ends after the first.
    EXPECT_EQ(at(got, "total_steps"), Value(2 * n));
    EXPECT_EQ(at(got, "errors"), Value(Value::List(static_cast<size_t>(n), Value("step[1]: 缺少tool_name"))));
    const Value::List* results = at(got, "results").asList();
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->size(), static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
      // A tool that reports failure inside its map still counts as a success.
      const Value record = Value::Map{{"step_index", int64_t{0}},
                                      {"tool_name", "echo"},
                                      {"iteration", i + 1},
                                      {"success", true},
                                      {"result", Value::Map{{"success", false}, {"error", "inside the map"}}}};
      EXPECT_EQ((*results)[static_cast<size_t>(i)],
                Value(Value::Map{{"iteration", i + 1}, {"executed", true}, {"steps", Value::List{record}}}));
    }
  }
}

TEST(LoopExecute, FailingStepsAndAMissingExecutorAreRecorded) {
  RecordingExecutor exec;
  // Covers the three outcomes in one pass: step 0 is not a map, step 1 fails in the executor and
  // step 2 succeeds.
  const Value steps = Value::List{"not a map", Value::Map{{"tool_name", "broken"}}, Value::Map{{"tool_name", "echo"}}};
  const Value got = run(LoopExecuteTool(exec.bind()), {{"steps", steps}});
  EXPECT_EQ(exec.calls, (std::vector<std::string>{"broken", "echo"}));  // later steps still run
  EXPECT_EQ(at(got, "errors"), Value(Value::List{"step[0]: 无效的步骤格式", "iteration 1, step 1 (broken): boom"}));
  // The first record has step_index 1, because a badly formed step leaves an error text but no
  // record.
  const Value stepRecords = at(at(got, "results").asList()->front(), "steps");
  EXPECT_EQ(stepRecords.asList()->front(), Value(Value::Map{{"step_index", int64_t{1}},
                                                             {"tool_name", "broken"},
                                                             {"iteration", int64_t{1}},
                                                             {"success", false},
                                                             {"error", "boom"}}));

  // A tool built without an executor still runs the loop and reports the lack as an ordinary step
  // error.
  const Value unconfigured = run(LoopExecuteTool{}, {{"steps", Value::List{Value::Map{{"tool_name", "echo"}}}}});
  EXPECT_EQ(at(unconfigured, "errors"), Value(Value::List{"iteration 1, step 0 (echo): step executor not configured"}));
}

TEST(LoopExecute, CountsAndLoopConditions) {
  struct Case {
    const char* name;
    Value::Map params;
    int64_t iterations;
    bool stopped;
  };
  const Value oneStep = Value::List{Value::Map{{"tool_name", "echo"}}};
  const Value failingStep = Value::List{Value::Map{{"tool_name", "broken"}}};
  // Counts that are unusable, such as 3.0 or -2, fall back to one iteration. Both until forms take
  // two iterations even though the first already brings the awaited outcome. Reaching max or the
  // awaited outcome leaves stopped false, while exit_on_error and the cap of 10000 set it to true.
  const Case cases[] = {
      {"times as a double counts as absent", {{"times", 3.0}}, 1, false},
      {"times below 1", {{"times", int64_t{-2}}}, 1, false},
      {"max:2", {{"loop_type", "condition"}, {"condition", "max:2"}, {"steps", oneStep}}, 2, false},
      {"max: 3 with a blank", {{"loop_type", "condition"}, {"condition", "max: 3"}}, 3, false},
      {"until_success", {{"loop_type", "condition"}, {"condition", "until_success"}, {"steps", oneStep}}, 2, false},
      {"until_error", {{"loop_type", "condition"}, {"condition", "until_error"}, {"steps", failingStep}}, 2, false},
      {"exit_on_error in a condition loop",
       {{"loop_type", "condition"}, {"condition", "until_success"}, {"steps", failingStep}, {"exit_on_error", true}},
       1,
       true},
      {"a condition of no form runs to the cap", {{"loop_type", "condition"}, {"condition", "forever"}}, 10000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingExecutor exec;
    const Value got = run(LoopExecuteTool(exec.bind()), c.params);
    EXPECT_EQ(at(got, "iterations"), Value(c.iterations));
    EXPECT_EQ(at(got, "stopped"), Value(c.stopped));
  }
}

TEST(LoopExecute, UnknownLoopTypeRunsNothing) {
  RecordingExecutor exec;
  const Value got = run(LoopExecuteTool(exec.bind()),
                        {{"loop_type", "while"}, {"steps", Value::List{Value::Map{{"tool_name", "echo"}}}}});
  // An unrecognised loop type is not an error. The steps are never started and the answer has zero
  // counts and null lists.
  EXPECT_TRUE(exec.calls.empty());
  EXPECT_EQ(got, Value(Value::Map{{"iterations", int64_t{0}},
                                  {"results", Value()},
                                  {"stopped", false},
                                  {"total_steps", int64_t{0}},
                                  {"errors", Value()}}));
}

// Values share their map when copied, so the counters the loop writes show up in stepParams, which
// the test passed in several levels down. Code that reuses step parameters after a run has to
// expect the two extra keys.
TEST(LoopExecute, TheCallersStepMapKeepsTheLoopCounters) {
  std::vector<int64_t> seen;
  const LoopExecuteTool tool([&](const platform::Context&, const std::string&, const Value::Map& p) -> platform::Result<Value> {
    // The counter is already in the map when the executor runs. A missing integer would show up as
    // -1 in the comparison.
    seen.push_back(p.at("_loop_iteration").getInt().value_or(-1));
    return Value(true);
  });
  const Value stepParams = Value::Map{{"x", int64_t{1}}};
  const Value steps = Value::List{"skip", Value::Map{{"tool_name", "echo"}, {"params", stepParams}}};
  run(tool, {{"times", int64_t{2}}, {"steps", steps}});
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
  // The values left behind are those of the last run: iterations count from 1 and end at 2, while
  // step indexes count from 0, so echo after the skipped entry has index 1.
  EXPECT_EQ(stepParams, Value(Value::Map{{"x", int64_t{1}}, {"_loop_iteration", int64_t{2}}, {"_loop_step_index", int64_t{1}}}));
}

TEST(LoopExecute, AnEndedContextStopsBeforeTheNextIteration) {
  for (const char* loopType : {"times", "condition"}) {
    SCOPED_TRACE(loopType);
    auto cancellable = platform::WithCancel(platform::Context::Background());
    platform::CancelFunc cancel = cancellable.second;
    const LoopExecuteTool tool([&](const platform::Context&, const std::string&, const Value::Map&) -> platform::Result<Value> {
      // Cancels in the middle of the first iteration. That iteration is still finished and
      // counted, and the loop then ends with stopped set instead of going on to five.
      cancel();
      return Value(true);
    });
    const auto got = tool.Execute(cancellable.first, {{"loop_type", loopType},
                                                      {"times", int64_t{5}},
                                                      {"steps", Value::List{Value::Map{{"tool_name", "echo"}}}}});
    // Cancellation does not turn into an error value, so the results gathered so far still reach
    // the caller.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(at(*got, "iterations"), Value(int64_t{1}));
    EXPECT_EQ(at(*got, "stopped"), Value(true));
  }
}

}  // namespace
}  // namespace orbilune::service::skill::tools
