// Rows of the skill search and web search tools.

#include "internal/service/builtin_dispatch.h"
#include "pkg/platform/format.h"

namespace orbilune::service {
namespace {

// NewSkillSearcher over the market's fixed versioned API address: Search.
ToolResult searchSkills(const ToolCall&) { return platform::fail(toolNotAvailable("skill_searcher")); }
// The same searcher: List.
ToolResult listSkills(const ToolCall&) { return platform::fail(toolNotAvailable("skill_searcher")); }
// WebSearchSkill: Search.
ToolResult searchWeb(const ToolCall&) { return platform::fail(toolNotAvailable("web_search")); }

}  // namespace

void addSearchToolRows(DispatchTable& table) {
  table.setHandler("skill_searcher", [](const ToolCall& c) -> ToolResult {
    if (c.action == "search") return searchSkills(c);
    if (c.action == "list") return listSkills(c);
    return platform::fail(platform::errorf("unknown skill_searcher action: %s", c.action));
  });
  table.setHandler("web_search", [](const ToolCall& c) -> ToolResult {
    if (c.action == "search") return searchWeb(c);
    return platform::fail(platform::errorf("unknown web_search action: %s", c.action));
  });

  table.setTool("skill_searcher", searchSkills);
  table.setTool("web_search", searchWeb);
}

}  // namespace orbilune::service
