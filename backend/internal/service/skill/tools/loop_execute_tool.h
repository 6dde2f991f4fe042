#pragma once
// The built-in tool loop_execute: runs a list of tool steps a fixed number
// of times, or until a loop condition holds, and gathers every outcome.

#include <functional>
#include <string>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

// Runs one step's tool by name. The registry binds it to its ExecuteTool.
using StepExecutor =
    std::function<platform::Result<platform::Value>(const platform::Context&, const std::string& toolName,
                                                    const platform::Value::Map& params)>;

class LoopExecuteTool final {
 public:
  // Without an executor every step fails with "step executor not configured".
  LoopExecuteTool() = default;
  explicit LoopExecuteTool(StepExecutor executor) : executor_(std::move(executor)) {}

  // Always a loop result map (iterations, results, stopped, total_steps,
  // errors), never an error value. A step's params map is changed in
  // place: it keeps the last _loop_iteration and _loop_step_index.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;

 private:
  StepExecutor executor_;
};

}  // namespace orbilune::service::skill::tools
