#pragma once
// The built-in tool condition_branch: evaluates one condition over a map of
// input data and answers whether it holds; the caller acts on the answer.

#include <string_view>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class ConditionBranchTool final {
 public:
  // params["condition"] (text, required) over params["input_data"] (a map,
  // else empty). Answers result, branch_taken ("true"/"false") and
  // condition; a missing or unreadable condition answers a map with error
  // and the same text as the error value (ResultWithError, tool_result.h).
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;
};

// The condition, placeholders already replaced and trimmed, over data:
// whether it holds, or "无法解析条件: <condition>".
platform::Result<bool> evaluateCondition(std::string_view condition, const platform::Value::Map& data);

// {{name}} then $name replaced by the text form of data's value for name.
std::string replacePlaceholders(std::string_view condition, const platform::Value::Map& data);

// The value at a dotted key path ("user.name"), or null when the path breaks.
platform::Value lookupKeyPath(const platform::Value::Map& data, std::string_view path);

}  // namespace orbilune::service::skill::tools
