/*
 * Screens a script for forbidden fragments, parses it as a Go expression and then tries to
 * evaluate it as a constant. Each stage either settles the answer map or hands over to the next.
 * Execute only checks the parameter before passing the text on.
 */
#include "internal/service/skill/tools/run_go_script_tool.h"

#include <array>
#include <string>

#include "internal/service/skill/tools/constant_to_go.h"
#include "internal/service/skill/tools/go_evaluator.h"
#include "internal/service/skill/tools/go_parser.h"
#include "internal/service/skill/tools/tool_result.h"
#include "pkg/platform/unicode/case_map.h"

namespace orbilune::service::skill::tools {

namespace {

// Matched as plain substrings of the lowercased script, string literals included, so entries must
// be lowercase. The trailing blank lets function pass while "func " is refused; "cargo " is
// refused because it contains "go ".
constexpr std::array<std::string_view, 16> kForbiddenKeywords = {
    "import", "package", "func ", "type ", "var ", "const ", "go ", "chan ",
    "select ", "defer ", "range ", "<-", "make(", "new(", "append(", "copy(",
};

}  // namespace

platform::Value runGoScript(std::string_view script) {
  platform::Value answer = platform::Value::map();
  const std::string lowered = platform::toLowerUnicode(script);
  for (const std::string_view keyword : kForbiddenKeywords) {
    if (lowered.find(keyword) != std::string::npos) {
      answer.set("success", false);
      answer.set("error", "禁止使用危险关键字: " + std::string(keyword));
      answer.set("note", "仅支持基本算术、比较和逻辑运算");
      return answer;
    }
  }

  const auto tree = goexpr::parseGoExpr(script);
  if (!tree) {
    answer.set("success", false);
    answer.set("error", "表达式解析失败: " + tree.error().message());
    return answer;
  }

  // An expression that parses but has no constant value, such as x + 1, falls through to the
  // answer below, which returns the script's own text with parsed set instead of evaluated.
  if (const auto constant = goexpr::evalGoConstant(*tree)) {
    goexpr::GoValue v = goexpr::constantValueToGo(*constant);
    answer.set("success", true);
    answer.set("result", std::move(v.value));
    answer.set("type", std::move(v.type));
    answer.set("evaluated", true);
    return answer;
  }
  answer.set("success", true);
  answer.set("result", script);
  answer.set("note", "表达式已解析，运行时求值需要 yaegi 等解释器");
  answer.set("parsed", true);
  answer.set("ast_valid", true);
  return answer;
}

platform::Result<platform::Value> RunGoScriptTool::Execute(const platform::Context& /*ctx*/,
                                                          const platform::Value::Map& params) const {
  const auto it = params.find("script");
  // A null pointer stands for a missing key, and is handled like an empty script.
  const std::string* script = it == params.end() ? nullptr : it->second.getString();
  if (script == nullptr || script->empty()) {
    platform::Value answer = platform::Value::map();
    answer.set("success", false);
    answer.set("error", "缺少script参数");
    return platform::fail(errorWithResult(std::move(answer), "缺少script参数"));
  }
  // Refused keywords and parse errors arrive here as ordinary values, so callers must look at
  // success in the map.
  return runGoScript(*script);
}

}  // namespace orbilune::service::skill::tools
