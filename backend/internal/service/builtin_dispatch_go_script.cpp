// Rows of the constant-expression script tool.

#include "internal/service/builtin_dispatch.h"

namespace orbilune::service {
namespace {

// RunGoScriptTool: Execute.
ToolResult runGoScript(const ToolCall&) { return platform::fail(toolNotAvailable("run_go_script")); }

}  // namespace

void addGoScriptRows(DispatchTable& table) {
  table.setHandler("run_go_script", runGoScript);
  table.setTool("run_go_script", runGoScript);
}

}  // namespace orbilune::service
