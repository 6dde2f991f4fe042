// Rows of the flow-control, logging, error-handling and user-interaction tools.
//
// loop_execute's steps run through ExecuteTool of call.self, so a step names
// a built-in tool. No lock is held while a tool runs, so a step may enter
// ExecuteTool again (a loop inside a loop) without waiting on anything.

#include "internal/service/skill/builtin_dispatch.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tools/condition_branch_tool.h"
#include "internal/service/skill/tools/delay_execute_tool.h"
#include "internal/service/skill/tools/error_handle_tool.h"
#include "internal/service/skill/tools/log_record_tool.h"
#include "internal/service/skill/tools/loop_execute_tool.h"
#include "internal/service/skill/tools/user_interaction_tools.h"

namespace orbilune::service::skill {
namespace {

ToolResult branch(const ToolCall& c) { return tools::ConditionBranchTool().Execute(c.ctx, c.params); }

// Steps through call.self's ExecuteTool, or with no step executor when self
// is none (the loop reports that itself).
ToolResult loop(const ToolCall& c) {
  if (!c.self) return tools::LoopExecuteTool().Execute(c.ctx, c.params);
  const std::shared_ptr<SkillSystem> self = c.self;
  return tools::LoopExecuteTool([self](const platform::Context& ctx, const std::string& tool, const Params& params) {
           return self->ExecuteTool(ctx, tool, params);
         })
      .Execute(c.ctx, c.params);
}

ToolResult delay(const ToolCall& c) { return tools::DelayExecuteTool(c.env.steady()).Execute(c.ctx, c.params); }
// No ask callback in this server: the default value answers at once.
ToolResult askUser(const ToolCall& c) { return tools::AskUserTool().Execute(c.ctx, c.params); }
// No notify callback: the message counts as sent.
ToolResult notifyUser(const ToolCall& c) { return tools::NotifyUserTool({}, c.env.wall()).Execute(c.ctx, c.params); }
ToolResult logRecord(const ToolCall& c) { return tools::LogRecordTool(c.env).Execute(c.ctx, c.params); }
// No notifier: the decision alone.
ToolResult handleError(const ToolCall& c) { return tools::ErrorHandleTool().Execute(c.ctx, c.params); }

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

}  // namespace orbilune::service::skill
