/*
 * Turns the two delay parameters into one millisecond count, waits that long on the injected
 * clock, and reports whether the wait ran out or the context ended first. Both outcomes fill the
 * same answer map.
 */
#include "internal/service/skill/tools/delay_execute_tool.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include "internal/service/skill/tools/tool_params.h"
#include "internal/service/skill/tools/tool_result.h"

namespace orbilune::service::skill::tools {

namespace {

// An absent, zero or negative delay counts as 0, so delayMillis only sees values from 0 up.
int64_t positive(const std::optional<int64_t>& v) { return v && *v > 0 ? *v : 0; }

// Saturates instead of overflowing; the caller's context bounds the wait.
int64_t delayMillis(int64_t seconds, int64_t millis) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 1'000'000;  // still fits as nanoseconds
  // Tested before multiplying, so the product cannot overflow. 2 s and 500 ms give 2500.
  if (seconds > (kMax - millis) / 1000) return kMax;
  // The min still matters: with seconds 0 and millis just above kMax, the quotient truncates to 0
  // and the test above lets it through.
  return std::min(seconds * 1000 + millis, kMax);
}

}  // namespace

platform::Result<platform::Value> DelayExecuteTool::Execute(const platform::Context& ctx,
                                                           const platform::Value::Map& params) const {
  const int64_t waitMs =
      delayMillis(positive(intParam(params, "delay_seconds")), positive(intParam(params, "delay_millis")));

  platform::Value answer = platform::Value::map();
  answer.set("executed", false);
  // True here means the context ended before the delay did.
  if (clock_->waitFor(ctx, std::chrono::milliseconds(waitMs))) {
    answer.set("delayed", false);
    answer.set("wait_time", int64_t{0});
    platform::Error cause = ctx.err().value_or(platform::ErrCanceled());
    // Copied out first, because cause is moved away in the next statement.
    std::string message = cause.message();
    return platform::fail(platform::Error::typed(ResultWithError{std::move(answer)}, std::move(message), std::move(cause)));
  }
  answer.set("delayed", true);
  answer.set("wait_time", waitMs);
  return answer;
}

}  // namespace orbilune::service::skill::tools
