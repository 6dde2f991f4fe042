// Rows of the workspace file tools.

#include "internal/service/builtin_dispatch.h"
#include "internal/service/skills/edit_file_tool.h"
#include "internal/service/skills/file_reader_skill.h"
#include "internal/service/skills/file_writer_skill.h"
#include "internal/service/skills/search_file_tool.h"
#include "internal/service/skills/tool_result.h"
#include "internal/service/skills/workspace_root.h"
#include "pkg/platform/format.h"

namespace orbilune::service {
namespace {

ToolResult readFile(const ToolCall& c) { return skills::FileReaderSkill(c.env).Read(c.ctx, c.params); }
ToolResult listDir(const ToolCall& c) { return skills::FileReaderSkill(c.env).ListDir(c.ctx, c.params); }
// Below orbilune_files in the temporary directory unless the call's root says otherwise.
ToolResult writeFile(const ToolCall& c) { return skills::FileWriterSkill(c.env).Execute(c.ctx, c.params); }
// No further confinement directory: each call keeps to its own root.
ToolResult editFile(const ToolCall& c) { return skills::EditFileTool(c.env).Execute(c.ctx, c.params); }
ToolResult searchFile(const ToolCall& c) { return skills::SearchFileTool(c.env).Execute(c.ctx, c.params); }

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
    return platform::fail(std::string(skills::kReaderOutsideRoot));
  });
  table.setRootRefusal("file_writer", []() -> ToolResult {
    return skills::failureResult(std::string(skills::kWriterOutsideRoot));
  });
  for (const char* name : {"edit_file", "search_file"}) {
    table.setRootRefusal(name, []() -> ToolResult {
      return skills::failureResult(std::string(skills::kEditorOutsideRoot));
    });
  }
}

}  // namespace orbilune::service
