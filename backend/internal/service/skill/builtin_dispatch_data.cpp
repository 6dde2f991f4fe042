// Rows of the API caller, data parsing and database query tools.

#include "internal/service/skill/builtin_dispatch.h"
#include "internal/service/skill/tools/api_caller_skill.h"
#include "internal/service/skill/tools/data_parse_tool.h"
#include "internal/service/skill/tools/db_query_tool.h"
#include "pkg/platform/format.h"

namespace orbilune::service::skill {
namespace {

// APICallerSkill as NewAPICallerSkill builds it (30-second client): Execute.
ToolResult callApi(const ToolCall& c) { return tools::APICallerSkill().Execute(c.ctx, c.params); }
// DataParseTool: Execute.
ToolResult parseData(const ToolCall& c) { return tools::DataParseTool().Execute(c.ctx, c.params); }
// The system's one DbQueryTool (call.dbQuery, never none here): Execute.
ToolResult queryDb(const ToolCall& c) { return c.dbQuery->Execute(c.ctx, c.params); }

}  // namespace

void addDataToolRows(DispatchTable& table) {
  table.setHandler("api_caller", [](const ToolCall& c) -> ToolResult {
    if (c.action == "call") return callApi(c);
    if (c.action == "list") return textList({"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD"});
    return platform::fail(platform::errorf("unknown api_caller action: %s", c.action));
  });
  table.setHandler("data_parse", parseData);
  table.setHandler("db_query", [](const ToolCall& c) -> ToolResult {
    if (!c.dbQuery) return platform::fail("db_query tool not initialized, call SetDbQueryTool first");
    return queryDb(c);
  });

  table.setTool("api_caller", callApi);
  table.setTool("data_parse", parseData);
  table.setTool("db_query", [](const ToolCall& c) -> ToolResult {
    if (!c.dbQuery) return platform::fail("db_query tool not initialized");
    return queryDb(c);
  });
}

}  // namespace orbilune::service::skill
