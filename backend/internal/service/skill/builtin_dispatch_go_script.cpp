// Rows of the constant-expression script tool.

#include "internal/service/skill/builtin_dispatch.h"
#include "internal/service/skill/tools/run_go_script_tool.h"

namespace orbilune::service::skill {
namespace {

ToolResult runGoScript(const ToolCall& c) { return tools::RunGoScriptTool().Execute(c.ctx, c.params); }

}  // namespace

void addGoScriptRows(DispatchTable& table) {
  // The tool has a single operation, so this row never looks at c.action: whatever the action is
  // called, Execute runs the same function as ExecuteTool.
  table.setHandler("run_go_script", runGoScript);
  table.setTool("run_go_script", runGoScript);
}

}  // namespace orbilune::service::skill
