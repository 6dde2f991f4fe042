/*
 * Runs a list of tool steps over and over, either a fixed number of times or until a condition, a
 * time limit or an iteration cap ends it. Execute reads the parameters, runIteration passes each
 * step to executor_ and collects records and errors in one Gathered, and loopResult turns that
 * into the answer. Failed steps are reported inside the result, not as a failure of Execute.
 */
#include "internal/service/skills/loop_execute_tool.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "internal/service/skills/tool_params.h"
#include "pkg/platform/format.h"

namespace orbilune::service::skills {

namespace {

// Ends a condition loop whose condition does not come true, an empty or unknown one included.
constexpr int64_t kMaxConditionIterations = 10000;
constexpr int64_t kDefaultMaxDurationSeconds = 300;

using platform::Value;

// A list, or null when it is empty (an empty list is answered as null).
Value listOrNull(Value::List list) { return list.empty() ? Value() : Value(std::move(list)); }

// Filled across all iterations and moved into loopResult on return, so it must not be used after
// that.
struct Gathered {
  Value::List iterations;
  Value::List errors;
  int64_t totalSteps = 0;
  std::optional<Value> lastRecord;  // of the latest iteration that made one
};

// "max:" reads a decimal integer after optional blanks; unreadable is 0.
int64_t maxIterations(std::string_view rest) {
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  int64_t n = 0;
  while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
    // Keeps n * 10 + 9 within int64_t; past this bound the digits read so far stand.
    if (n > (INT64_MAX - 9) / 10) break;
    n = n * 10 + (rest.front() - '0');
    rest.remove_prefix(1);
  }
  // For " 12x" this is 12. Zero or less makes the condition hold at iteration 1, so the loop still
  // runs once.
  return negative ? -n : n;
}

bool conditionHolds(const std::string& condition, int64_t iteration, const std::optional<Value>& last) {
  if (condition.empty()) return false;
  if (condition.starts_with("max:")) return iteration >= maxIterations(std::string_view(condition).substr(4));
  // Empty when there is no record or no boolean in it. An empty optional equals neither true nor
  // false, so neither until_* condition holds then.
  const auto lastSuccess = [&]() -> std::optional<bool> {
    if (!last) return std::nullopt;
    const Value* s = last->find("success");
    return s ? s->getBool() : std::nullopt;
  };
  if (condition == "until_error") return lastSuccess() == false;
  if (condition == "until_success") return lastSuccess() == true;
  return false;
}

// stopped tells a loop that was cut short from one that ran its count or met its condition.
Value loopResult(Gathered g, int64_t iterations, bool stopped) {
  Value result = Value::map();
  result.set("iterations", iterations);
  result.set("results", listOrNull(std::move(g.iterations)));
  result.set("stopped", stopped);
  result.set("total_steps", g.totalSteps);
  result.set("errors", listOrNull(std::move(g.errors)));
  return result;
}

}  // namespace

platform::Result<Value> LoopExecuteTool::Execute(const platform::Context& ctx, const Value::Map& params) const {
  std::string loopType = textParam(params, "loop_type");
  if (loopType.empty()) loopType = "times";
  const Value::List* stepsList = listParam(params, "steps");
  const Value::List steps = stepsList ? *stepsList : Value::List{};
  const bool exitOnError = boolParam(params, "exit_on_error");

  Gathered g;
  // One iteration: its steps in order, whatever happened to earlier ones.
  const auto runIteration = [&](int64_t n) -> bool {
    Value::List records;
    bool failed = false;
    for (size_t k = 0; k < steps.size(); ++k) {
      const Value::Map* step = steps[k].asMap();
      if (step == nullptr) {
        g.errors.emplace_back(platform::sprintf("step[%d]: 无效的步骤格式", k));
        // A malformed step counts as a failure but leaves no record, and the steps after it still
        // run.
        failed = true;
        continue;
      }
      const std::string toolName = textParam(*step, "tool_name");
      if (toolName.empty()) {
        g.errors.emplace_back(platform::sprintf("step[%d]: 缺少tool_name", k));
        failed = true;
        continue;
      }
      // The entry's own map when it has one (shared), so the caller and
      // later iterations see the loop counters.
      const Value* own = param(*step, "params");
      Value stepParams = own != nullptr && own->asMap() != nullptr ? *own : Value::map();
      // Set before the call so that the tool receives both counters; the step index counts from 0,
      // the iteration from 1.
      stepParams.set("_loop_iteration", n);
      stepParams.set("_loop_step_index", static_cast<int64_t>(k));

      // Without an executor each well-formed step fails with this message, and the loop goes on
      // under its usual rules.
      const auto outcome =
          executor_ ? executor_(ctx, toolName, *stepParams.asMap()) : platform::fail("step executor not configured");
      Value record = Value::map();
      record.set("step_index", static_cast<int64_t>(k));
      record.set("tool_name", toolName);
      record.set("iteration", n);
      record.set("success", outcome.has_value());
      if (outcome) {
        record.set("result", *outcome);
      } else {
        record.set("error", outcome.error().message());
        g.errors.emplace_back(
            platform::sprintf("iteration %d, step %d (%s): %s", n, k, toolName, outcome.error().message()));
        failed = true;
      }
      records.push_back(std::move(record));
    }
    // Has to come before records is moved from below. Only the last record counts, so an earlier
    // failure in the iteration does not show in until_* conditions.
    g.lastRecord = records.empty() ? std::nullopt : std::optional<Value>(records.back());
    Value iteration = Value::map();
    iteration.set("iteration", n);
    iteration.set("executed", true);
    iteration.set("steps", listOrNull(std::move(records)));
    g.iterations.push_back(std::move(iteration));
    // Counts listed steps, malformed ones too: three steps over two iterations give 6.
    g.totalSteps += static_cast<int64_t>(steps.size());
    return failed;
  };

  if (loopType == "times") {
    // A missing count, zero or a negative number runs one iteration.
    const int64_t times = std::max<int64_t>(intParam(params, "times").value_or(1), 1);
    for (int64_t n = 1; n <= times; ++n) {
      // Cancellation is looked at between iterations, so the count is that of the finished ones, n
      // - 1.
      if (ctx.isDone()) return loopResult(std::move(g), n - 1, true);
      // exit_on_error acts after the whole iteration; the steps behind the failed one have run by
      // then.
      if (runIteration(n) && exitOnError) return loopResult(std::move(g), n, true);
    }
    return loopResult(std::move(g), times, false);
  }

  if (loopType == "condition") {
    const std::string condition = textParam(params, "condition");
    int64_t maxSeconds = intParam(params, "max_duration").value_or(kDefaultMaxDurationSeconds);
    if (maxSeconds < 1) maxSeconds = kDefaultMaxDurationSeconds;
    // Kept as floating point, so a huge max_duration cannot overflow integer clock ticks.
    const auto limit = std::chrono::duration<double>(static_cast<double>(maxSeconds));
    const auto start = platform::Clock::now();
    int64_t ran = 0;
    for (int64_t n = 1;; ++n) {
      if (ctx.isDone()) return loopResult(std::move(g), ran, true);
      // Tested before an iteration starts; one already running is not interrupted and may pass the
      // limit.
      if (platform::Clock::now() - start > limit) return loopResult(std::move(g), ran, true);
      // Taken before the iteration runs: until_* stop one iteration late.
      std::optional<Value> last;
      if (!g.iterations.empty()) last = g.lastRecord;
      const bool failed = runIteration(n);
      ran = n;
      // With until_success and a success in iteration 1, last is empty at first, so iteration 2
      // runs and the loop ends with a count of 2. Being tested before exit_on_error, a condition
      // that holds gives stopped as false even if this iteration failed.
      if (conditionHolds(condition, n, last)) return loopResult(std::move(g), ran, false);
      if (exitOnError && failed) return loopResult(std::move(g), ran, true);
      if (n >= kMaxConditionIterations) return loopResult(std::move(g), ran, true);
    }
  }

  // Any other loop_type runs nothing and gets an empty result, not an error.
  Value result = Value::map();
  result.set("iterations", int64_t{0});
  result.set("results", Value());
  result.set("stopped", false);
  result.set("total_steps", int64_t{0});
  result.set("errors", Value());
  return result;
}

}  // namespace orbilune::service::skills
