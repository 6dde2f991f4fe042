#pragma once
// The built-in tool error_handle: turns a failed step into a decision
// (retry, ignore, notify, roll back) that the caller carries out.

#include <functional>
#include <string>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

// (level, message, data with tool_name, step_id and error_msg).
using ErrorNotifier =
    std::function<void(const std::string& level, const std::string& message, const platform::Value::Map& data)>;

class ErrorHandleTool final {
 public:
  ErrorHandleTool() = default;
  explicit ErrorHandleTool(ErrorNotifier notifier) : notifier_(std::move(notifier)) {}

  // Answers handled, action and should_stop; a missing error_msg answers
  // handled false with error, and the same text as the error value.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;

 private:
  ErrorNotifier notifier_;
};

}  // namespace orbilune::service::skill::tools
