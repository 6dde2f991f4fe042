// Rows of the code execution, shell and batch command tools.
//
// shell_command's Run also serves the SKILL.md script handler, which passes
// `args` (a list of texts) and `cwd` besides `command`: python and node run
// from that argv without an interpreter line; any other program has every
// test of Run applied to the whole line its args make.

#include "internal/service/skill/builtin_dispatch.h"
#include "internal/service/skill/tools/cmd_batch_tool.h"
#include "internal/service/skill/tools/code_executor_skill.h"
#include "internal/service/skill/tools/shell_command_skill.h"
#include "pkg/platform/format.h"

namespace orbilune::service::skill {
namespace {

// CodeExecutorSkill with an empty workDir and timeout 0: Execute.
ToolResult executeCode(const ToolCall& c) { return tools::CodeExecutorSkill().Execute(c.ctx, c.params); }
// The same tool: Validate.
ToolResult validateCode(const ToolCall& c) { return tools::CodeExecutorSkill().Validate(c.ctx, c.params); }
// NewShellCommandSkill: Run.
ToolResult runCommand(const ToolCall& c) { return tools::NewShellCommandSkill().Run(c.ctx, c.params); }
// NewCmdBatchTool over a shell tool from NewShellCommandSkill: Execute.
ToolResult runBatch(const ToolCall& c) {
  return tools::NewCmdBatchTool(tools::NewShellCommandSkill()).Execute(c.ctx, c.params);
}

}  // namespace

void addCommandToolRows(DispatchTable& table) {
  table.setHandler("code_executor", [](const ToolCall& c) -> ToolResult {
    if (c.action == "execute") return executeCode(c);
    if (c.action == "validate") return validateCode(c);
    if (c.action == "list_languages") {
      return textList(
          {"python", "javascript", "go", "bash", "typescript", "rust", "java", "ruby", "html", "css", "sql"});
    }
    return platform::fail(platform::errorf("unknown code_executor action: %s", c.action));
  });
  table.setHandler("shell_command", [](const ToolCall& c) -> ToolResult {
    if (c.action == "run") return runCommand(c);
    return platform::fail(platform::errorf("unknown shell_command action: %s", c.action));
  });
  table.setHandler("cmd_batch", runBatch);

  table.setTool("code_executor", executeCode);
  table.setTool("shell_command", runCommand);
  table.setTool("cmd_batch", runBatch);
}

}  // namespace orbilune::service::skill
