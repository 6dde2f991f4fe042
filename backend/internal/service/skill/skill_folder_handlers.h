#pragma once
// The two handlers of SKILL.md skills: one runs a script of the folder, the
// other hands back the folder's Markdown instructions.

#include "internal/service/skill/dispatch_table.h"

namespace orbilune::service::skill {

// Runs script_path through the table's shell_command tool.
ToolResult executeOpenClawScript(const ToolCall& c);
// The folder's SKILL.md (skill_dir, which must lie in the system's skills
// directory), else the given body.
ToolResult getOpenClawMarkdown(const ToolCall& c);

}  // namespace orbilune::service::skill
