// Rows of the flow-control, logging, error-handling and user-interaction tools.
//
// loop_execute's steps run through ExecuteTool of call.self, so a step names
// a built-in tool. No lock is held while a tool runs, so a step may enter
// ExecuteTool again (a loop inside a loop) without waiting on anything.

#include "internal/service/builtin_dispatch.h"

namespace orbilune::service {
namespace {

// ConditionBranchTool: Execute.
ToolResult branch(const ToolCall&) { return platform::fail(toolNotAvailable("condition_branch")); }
// NewLoopExecuteToolWithExecutor, stepping through call.self's ExecuteTool,
// or with no step executor when self is none (the loop reports that itself).
ToolResult loop(const ToolCall&) { return platform::fail(toolNotAvailable("loop_execute")); }
// DelayExecuteTool: Execute.
ToolResult delay(const ToolCall&) { return platform::fail(toolNotAvailable("delay_execute")); }
// NewAskUserTool without an ask callback: Execute.
ToolResult askUser(const ToolCall&) { return platform::fail(toolNotAvailable("ask_user")); }
// NewNotifyUserTool without a notify callback: Execute.
ToolResult notifyUser(const ToolCall&) { return platform::fail(toolNotAvailable("notify_user")); }
// NewLogRecordTool: Execute.
ToolResult logRecord(const ToolCall&) { return platform::fail(toolNotAvailable("log_record")); }
// NewErrorHandleTool without a notifier: Execute.
ToolResult handleError(const ToolCall&) { return platform::fail(toolNotAvailable("error_handle")); }

}  // namespace

void addFlowToolRows(DispatchTable& table) {
  table.setHandler("condition_branch", branch);
  table.setHandler("loop_execute", [](const ToolCall& c) -> ToolResult {
    if (!c.self) return platform::fail("loop_execute requires SkillSystem to be properly initialized");
    return loop(c);
  });
  table.setHandler("delay_execute", delay);
  table.setHandler("ask_user", askUser);
  table.setHandler("notify_user", notifyUser);
  table.setHandler("log_record", logRecord);
  table.setHandler("error_handle", handleError);

  table.setTool("condition_branch", branch);
  table.setTool("loop_execute", loop);
  table.setTool("delay_execute", delay);
  table.setTool("ask_user", askUser);
  table.setTool("notify_user", notifyUser);
  table.setTool("log_record", logRecord);
  table.setTool("error_handle", handleError);
}

}  // namespace orbilune::service
