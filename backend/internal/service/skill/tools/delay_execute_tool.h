#pragma once
// The built-in tool delay_execute: waits delay_seconds × 1000 + delay_millis
// milliseconds, or until the caller's context ends.

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/steady_clock.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class DelayExecuteTool final {
 public:
  // The delay is measured on clock.
  explicit DelayExecuteTool(std::shared_ptr<const platform::SteadyClock> clock = platform::steadyClock())
      : clock_(std::move(clock)) {}

  // delayed true with wait_time (ms) once the delay passed; when the context
  // ends first, delayed false and the context's error (as the cause, with
  // the map as ResultWithError).
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;

 private:
  std::shared_ptr<const platform::SteadyClock> clock_;
};

}  // namespace orbilune::service::skill::tools
