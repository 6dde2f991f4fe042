// Rows of the workspace file tools.

#include "internal/service/builtin_dispatch.h"
#include "pkg/platform/format.h"

namespace orbilune::service {
namespace {

// FileReaderSkill: Read.
ToolResult readFile(const ToolCall&) { return platform::fail(toolNotAvailable("file_reader")); }
// FileReaderSkill: ListDir.
ToolResult listDir(const ToolCall&) { return platform::fail(toolNotAvailable("file_reader")); }
// NewFileWriterSkill: Execute.
ToolResult writeFile(const ToolCall&) { return platform::fail(toolNotAvailable("file_writer")); }
// NewEditFileTool with an empty workspace root: Execute.
ToolResult editFile(const ToolCall&) { return platform::fail(toolNotAvailable("edit_file")); }
// NewSearchFileTool with an empty workspace root: Execute.
ToolResult searchFile(const ToolCall&) { return platform::fail(toolNotAvailable("search_file")); }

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
}

}  // namespace orbilune::service
