// One call of each landed built-in tool through the registry: the rows
// reach the tool, and its answers come back as the tool gave them.

#include <gtest/gtest.h>

#include "internal/service/skill_system.h"
#include "internal/service/skills/tool_result.h"

namespace orbilune::service {
namespace {

using platform::Value;

const platform::Context& bg() {
  static const platform::Context ctx = platform::Context::Background();
  return ctx;
}

TEST(BuiltinTools, RunGoScriptAnswersThroughExecuteAndExecuteTool) {
  const auto system = NewSkillSystem();
  for (auto run : {+[](const SkillSystem& s, const Params& p) { return s.Execute(bg(), "run_go_script", "execute", p); },
                   +[](const SkillSystem& s, const Params& p) { return s.ExecuteTool(bg(), "run_go_script", p); }}) {
    const auto ok = run(*system, {{"script", "1 + 2"}});
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(*ok->find("result"), Value(3.0));
  }
  const auto missing = system->Execute(bg(), "run_go_script", "execute", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "run_go_script: 缺少script参数");
  const auto* answer = platform::as<skills::ResultWithError>(missing.error());
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(*answer->result.find("success"), Value(false));
}

}  // namespace
}  // namespace orbilune::service
