// Rows of the workspace file tools.

#include "internal/service/skill/builtin_dispatch.h"
#include "internal/service/skill/tools/edit_file_tool.h"
#include "internal/service/skill/tools/file_reader_skill.h"
#include "internal/service/skill/tools/file_writer_skill.h"
#include "internal/service/skill/tools/search_file_tool.h"
#include "internal/service/skill/tools/tool_result.h"
#include "internal/service/skill/tools/workspace_root.h"
#include "pkg/platform/format.h"

namespace orbilune::service::skill {
namespace {

ToolResult readFile(const ToolCall& c) { return tools::FileReaderSkill(c.env).Read(c.ctx, c.params); }
ToolResult listDir(const ToolCall& c) { return tools::FileReaderSkill(c.env).ListDir(c.ctx, c.params); }
// Below orbilune_files in the temporary directory unless the call's root says otherwise.
ToolResult writeFile(const ToolCall& c) { return tools::FileWriterSkill(c.env).Execute(c.ctx, c.params); }
// No further confinement directory: each call keeps to its own root.
ToolResult editFile(const ToolCall& c) { return tools::EditFileTool(c.env).Execute(c.ctx, c.params); }
ToolResult searchFile(const ToolCall& c) { return tools::SearchFileTool(c.env).Execute(c.ctx, c.params); }

}  // namespace

void addFileToolRows(DispatchTable& table) {
  table.setHandler("file_reader", [](const ToolCall& c) -> ToolResult {
    if (c.action == "read") return readFile(c);
    if (c.action == "list_dir") return listDir(c);
    return platform::fail(platform::errorf("unknown file_reader action: %s", c.action));
  });
  table.setHandler("file_writer", [](const ToolCall& c) -> ToolResult {
    if (c.action == "write") return writeFile(c);
    if (c.action == "list") return textList({"write", "append", "mkdir"});
    return platform::fail(platform::errorf("unknown file_writer action: %s", c.action));
  });
  table.setHandler("edit_file", editFile);
  table.setHandler("search_file", searchFile);

  // ExecuteTool never lists a directory: file_reader always reads.
  table.setTool("file_reader", readFile);
  table.setTool("file_writer", writeFile);
  table.setTool("edit_file", editFile);
  table.setTool("search_file", searchFile);

  // The four keep to workspace_root; a root the dispatch refuses gets each
  // one's own answer for a path outside it.
  table.setRootRefusal("file_reader", []() -> ToolResult {
    return platform::fail(std::string(tools::kReaderOutsideRoot));
  });
  table.setRootRefusal("file_writer", []() -> ToolResult {
    return tools::failureResult(std::string(tools::kWriterOutsideRoot));
  });
  for (const char* name : {"edit_file", "search_file"}) {
    table.setRootRefusal(name, []() -> ToolResult {
      return tools::failureResult(std::string(tools::kEditorOutsideRoot));
    });
  }
}

}  // namespace orbilune::service::skill
