// Rows of the constant-expression script tool.

#include "internal/service/builtin_dispatch.h"
#include "internal/service/skills/run_go_script_tool.h"

namespace orbilune::service {
namespace {

ToolResult runGoScript(const ToolCall& c) { return skills::RunGoScriptTool().Execute(c.ctx, c.params); }

}  // namespace

void addGoScriptRows(DispatchTable& table) {
  table.setHandler("run_go_script", runGoScript);
  table.setTool("run_go_script", runGoScript);
}

}  // namespace orbilune::service
