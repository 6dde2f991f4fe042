// Rows of the skill search and web search tools.

#include "internal/service/skill/builtin_dispatch.h"
#include "internal/service/skill/tools/skill_searcher.h"
#include "internal/service/skill/tools/web_search_skill.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/format.h"

namespace orbilune::service::skill {
namespace {

// The market's fixed versioned search address, never the configuration's.
tools::SkillSearcher searcher() {
  // Looked up again on each call, because every search or list builds its own searcher and keeps
  // none afterwards.
  return tools::NewSkillSearcher(platform::processEndpoints().url(platform::Endpoint::ClawHubSearch));
}

ToolResult searchSkills(const ToolCall& c) { return searcher().Search(c.ctx, c.params); }
ToolResult listSkills(const ToolCall& c) { return searcher().List(c.ctx, c.params); }
ToolResult searchWeb(const ToolCall& c) { return tools::WebSearchSkill().Search(c.ctx, c.params); }

}  // namespace

void addSearchToolRows(DispatchTable& table) {
  // The action name picks the operation, and a name without a branch fails with that name in the
  // text: "find" gives "unknown skill_searcher action: find".
  table.setHandler("skill_searcher", [](const ToolCall& c) -> ToolResult {
    if (c.action == "search") return searchSkills(c);
    if (c.action == "list") return listSkills(c);
    return platform::fail(platform::errorf("unknown skill_searcher action: %s", c.action));
  });
  table.setHandler("web_search", [](const ToolCall& c) -> ToolResult {
    if (c.action == "search") return searchWeb(c);
    return platform::fail(platform::errorf("unknown web_search action: %s", c.action));
  });

  // These rows do not look at c.action: through ExecuteTool skill_searcher always searches, and
  // listing is left to the handler row above.
  table.setTool("skill_searcher", searchSkills);
  table.setTool("web_search", searchWeb);
}

}  // namespace orbilune::service::skill
