#pragma once
// The built-in tools, one row each: the table every SkillSystem starts
// from (its skill records and its dispatch rows) and the one place that
// names a tool.
//
// A row makes a fresh tool for every call; only db_query runs the system's
// one shared tool (ToolCall::dbQuery). The file tools get the call's root
// as ToolCall::root, never from their parameters.

#include <string_view>
#include <vector>

#include "internal/service/skill/dispatch_table.h"

namespace orbilune::service::skill {

// One action of a tool as Execute reaches it.
struct ToolAction {
  std::string_view name;
  ToolRow run;
};

struct BuiltinTool {
  std::string_view name;  // the skill's id and name, and the handler of each of its actions
  // Empty for the two SKILL.md handlers: they get no skill record, and
  // ExecuteTool does not reach them.
  std::string_view description;
  std::vector<std::string_view> triggers;
  // In the skill record's order. Execute runs the one it is asked for and
  // answers "unknown <name> action: <action>" for any other.
  std::vector<ToolAction> actions;
  // Execute runs the first action whatever action it is asked for.
  bool anyAction = false;
  // ExecuteTool's operation where it is not the first action's.
  ToolRow tool = {};
  // For a tool that keeps to the call's root: what it answers for a path
  // outside it, which the dispatch gives for a root it does not allow.
  RootRefusal rootRefusal = {};
};

// Every built-in, in the order of the skill records.
const std::vector<BuiltinTool>& builtinTools();

// The dispatch rows of builtinTools(): tests put fakes over some of them.
DispatchTable builtinDispatch();

}  // namespace orbilune::service::skill
