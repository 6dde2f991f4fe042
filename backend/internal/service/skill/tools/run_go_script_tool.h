#pragma once
// The built-in tool run_go_script: one Go constant expression, refused when
// it holds a statement or concurrency keyword, parsed with Go's expression
// grammar and evaluated when it is built from literals and operators only.
// Nothing is compiled or run.

#include <string_view>

#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill::tools {

class RunGoScriptTool final {
 public:
  // params["script"] must be a non-empty text. Every answer is a result
  // map; a missing script also gives an error value, whose payload
  // (ResultWithError, tool_result.h) holds the map.
  platform::Result<platform::Value> Execute(const platform::Context& ctx, const platform::Value::Map& params) const;
};

// The answer map for one script (the script present and not empty).
platform::Value runGoScript(std::string_view script);

}  // namespace orbilune::service::skill::tools
