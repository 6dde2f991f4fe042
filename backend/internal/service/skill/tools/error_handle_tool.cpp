/*
 * Maps an error type and the retry counters to an action name, a stop flag and an optional
 * notification. The decision itself is a pure function; Execute reads the parameters, calls the
 * notifier if there is one, and answers. Nothing is retried or rolled back here, and no count is
 * kept between calls: the caller passes retry_count each time.
 */
#include "internal/service/skill/tools/error_handle_tool.h"

#include <cstdint>
#include <optional>

#include "internal/service/skill/tools/tool_params.h"
#include "internal/service/skill/tools/tool_result.h"
#include "pkg/platform/format.h"

namespace orbilune::service::skill::tools {

namespace {

// level and message are set together or not at all, so a non-null level means message can be
// formatted.
struct Decision {
  std::string action;
  bool shouldStop = false;
  const char* level = nullptr;    // no notification when null
  const char* message = nullptr;  // "%s" tool name, then "%s" error text
};

// retryCount is the number of retries already made. With a maximum of 3, a count of 2 gives
// "retry_3" and a count of 3 gives max_retries_exceeded with a stop. An error type not listed here
// stops the run without a notification.
Decision decide(const std::string& errorType, int64_t retryCount, int64_t maxRetries) {
  if (errorType == "retry") {
    if (retryCount < maxRetries) return {platform::sprintf("retry_%d", retryCount + 1), false};
    return {"max_retries_exceeded", true, "error", "工具 %s 执行失败，已达到最大重试次数: %s"};
  }
  if (errorType == "ignore") return {"error_ignored", false};
  if (errorType == "notify") return {"notification_sent", false, "error", "工具 %s 执行异常: %s"};
  if (errorType == "rollback") return {"rollback_executed", true, "warning", "工具 %s 执行失败，执行回滚: %s"};
  return {"unknown_action", true};
}

}  // namespace

platform::Result<platform::Value> ErrorHandleTool::Execute(const platform::Context& /*ctx*/,
                                                          const platform::Value::Map& params) const {
  const std::string errorType = textParam(params, "error_type", "notify");
  const std::string errorMsg = textParam(params, "error_msg");
  if (errorMsg.empty()) {
    platform::Value answer = platform::Value::map();
    answer.set("handled", false);
    answer.set("error", "缺少error_msg参数");
    return platform::fail(errorWithResult(std::move(answer), "缺少error_msg参数"));
  }
  const std::string toolName = textParam(params, "tool_name");
  const std::string stepId = textParam(params, "step_id");
  const int64_t retryCount = intParam(params, "retry_count").value_or(0);
  int64_t maxRetries = intParam(params, "max_retries").value_or(3);
  // A limit below 1 is replaced by the default, so it cannot be used to switch retries off.
  if (maxRetries < 1) maxRetries = 3;

  const Decision d = decide(errorType, retryCount, maxRetries);
  // An empty std::function throws when called, so a tool built without a notifier skips this step
  // and still answers the same decision.
  if (d.level != nullptr && notifier_) {
    const platform::Value::Map data{{"tool_name", toolName}, {"step_id", stepId}, {"error_msg", errorMsg}};
    notifier_(d.level, platform::sprintf(std::string_view(d.message), toolName, errorMsg), data);
  }

  platform::Value answer = platform::Value::map();
  answer.set("handled", true);
  answer.set("action", d.action);
  answer.set("should_stop", d.shouldStop);
  return answer;
}

}  // namespace orbilune::service::skill::tools
