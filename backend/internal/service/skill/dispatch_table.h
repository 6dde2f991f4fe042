#pragma once
// What each handler name (for Execute) and each tool name (for
// ExecuteTool) runs. The built-ins' rows come from their one table
// (builtin_tools.h); tests put fakes over them.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "internal/service/skill/tools/child_environment.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::platform {
class Env;
}

namespace orbilune::service::skill {

namespace tools {
class DbQueryTool;
}

class SkillSystem;
class DispatchTable;

// A tool's parameters: values as a JSON reader makes them (numbers are doubles).
using Params = platform::Value::Map;
using ToolResult = platform::Result<platform::Value>;

// One call as a row sees it. root is the directory the call keeps to,
// taken once from the call's Context by the dispatch (call_root.h); empty
// when the call has none, or one the dispatch did not allow. self and
// dbQuery are what the system held when the call began; either may be none.
// env is the system's: the tools take their clocks and directories from it.
struct ToolCall {
  const platform::Context& ctx;
  std::string_view action;  // the action Execute found; empty for ExecuteTool
  const Params& params;     // never holds workspace_root: the dispatch drops it
  const std::filesystem::path& root;
  std::shared_ptr<SkillSystem> self;
  std::shared_ptr<tools::DbQueryTool> dbQuery;
  const DispatchTable& table;
  const platform::Env& env;
  // What the children a tool starts get of the server's environment.
  const tools::ChildEnvironment& children;
};

using ToolRow = std::function<ToolResult(const ToolCall&)>;
// What a tool that keeps to the call's root answers for a path outside it;
// the dispatch gives it for a call whose root is not an allowed one.
using RootRefusal = std::function<ToolResult()>;

class DispatchTable {
 public:
  // A row replaces an earlier one of the same name.
  void setHandler(std::string name, ToolRow row);
  void setTool(std::string name, ToolRow row);
  // nullptr when the name has no row.
  const ToolRow* handler(std::string_view name) const;
  const ToolRow* tool(std::string_view name) const;

  // Marks the handler and tool of that name as one that works below the
  // call's root.
  void setRootRefusal(std::string name, RootRefusal refusal);
  // nullptr for a name that takes no root.
  const RootRefusal* rootRefusal(std::string_view name) const;

 private:
  std::map<std::string, ToolRow, std::less<>> handlers_;
  std::map<std::string, ToolRow, std::less<>> tools_;
  std::map<std::string, RootRefusal, std::less<>> rootRefusals_;
};

// The error of a row whose tool is not part of this build yet.
platform::Error toolNotAvailable(std::string_view name);

// A list of texts as a result (the list actions answer these).
platform::Value textList(std::initializer_list<std::string_view> items);

}  // namespace orbilune::service::skill
