/*
 * Runs ConditionBranchTool on condition strings and input maps and checks which branch it reports.
 * Placeholders in the condition are replaced first, and the left side of the resulting text is
 * then looked up as a key path in the input. A success is compared as a whole map; a failure has
 * to arrive as an error value that carries a result map as well. The last test calls the
 * placeholder and key path helpers directly, without the tool around them.
 */
#include "internal/service/skill/tools/condition_branch_tool.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/service/skill/tools/tool_result.h"

namespace orbilune::service::skill::tools {
namespace {

using platform::Value;

TEST(ConditionBranch, EvaluatesEachFormInOrder) {
  const Value::Map user{{"name", ""}};
  struct Case {
    const char* condition;
    Value::Map data;
    bool holds;
  };
  // An empty list is not "empty" here, while an empty string or a missing path is. A right side
  // with no leading number reads as 0, so "n < x" compares -1 with 0 and holds. With limit 7,
  // "count > $limit" becomes "count > 7", and 5 fails it.
  const Case cases[] = {
      {"score >= 60", {{"score", 75.0}}, true},
      {"score >= 60", {}, false},  // missing reads as 0
      {"status == done", {{"status", "done"}}, true},
      {"status == \"done\"", {{"status", "done"}}, false},  // quotes are part of the literal
      {"status != done", {{"status", "open"}}, true},
      {"user.name is empty", {{"user", Value::Map{}}}, true},
      {"user.name is empty", {{"user", "alice"}}, true},  // the path breaks: missing
      {"user.name is empty", {{"user", Value::Map{{"name", "bob"}}}}, false},
      {"tags is empty", {{"tags", Value::List{}}}, false},
      {"tags is not empty", {{"tags", Value::List{}}}, true},
      {"name is not empty", {}, false},
      {"{{count}} > 3", {{"count", 5.0}}, false},  // left side 5 is a key path, missing, 0
      {"count > {{limit}}", {{"count", 5.0}, {"limit", 3.0}}, true},
      {"count > $limit", {{"count", int64_t{5}}, {"limit", int64_t{7}}}, false},
      {"title contains AI", {{"title", "Learn AI today"}}, true},
      {"title contains AI", {{"title", "learn ai today"}}, false},
      {"n <= 2.5kg", {{"n", "2.5"}}, true},  // number prefixes, the rest ignored
      {"n < x", {{"n", "-1"}}, true},
      {"big == 1e+06", {{"big", 1e6}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    const auto got = ConditionBranchTool{}.Execute(platform::Context::Background(),
                                                   {{"condition", c.condition}, {"input_data", c.data}});
    ASSERT_TRUE(got.has_value()) << got.error().message();
    // The condition comes back as the caller wrote it, placeholders included: "count > {{limit}}"
    // is echoed unchanged although "count > 3" is what gets evaluated.
    EXPECT_EQ(*got, Value(Value::Map{{"result", c.holds},
                                     {"branch_taken", c.holds ? "true" : "false"},
                                     {"condition", c.condition}}));
  }
}

TEST(ConditionBranch, FailuresComeBackInTheMapAndAsTheError) {
  struct Case {
    Value::Map params;
    const char* message;
  };
  // Unlike the echo on success, the message quotes the condition after trimming and replacement,
  // so "$x = 1" with x set to "y" is reported as "y = 1". A condition that is not a string counts
  // as missing.
  const Case cases[] = {
      {{{"condition", "a = 1"}}, "无法解析条件: a = 1"},
      {{{"condition", "  ready  "}}, "无法解析条件: ready"},
      // Two "contains" give three parts: the form does not apply.
      {{{"condition", "a contains b contains c"}}, "无法解析条件: a contains b contains c"},
      {{{"condition", "a == b == c"}}, "无法解析条件: a == b == c"},
      {{{"condition", "$x = 1"}, {"input_data", Value::Map{{"x", "y"}}}}, "无法解析条件: y = 1"},
      {{}, "缺少condition参数"},
      {{{"condition", 1.0}}, "缺少condition参数"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto got = ConditionBranchTool{}.Execute(platform::Context::Background(), c.params);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.message);
    const auto* both = platform::as<ResultWithError>(got.error());
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->result, Value(Value::Map{{"error", c.message}}));
  }
}

TEST(ConditionBranch, PlaceholdersTakeTheTextFormAndTheSecondPassSeesTheFirst) {
  // The {{name}} pass runs before the $name pass: "{{a}}" first becomes "$b" and then "two". A
  // name that is absent turns into <nil>, while "{{a-b}}" is not taken as a placeholder and stays.
  const Value::Map data{{"a", "$b"}, {"b", "two"}, {"f", 0.5}, {"m", Value::Map{{"k", int64_t{1}}}}, {"l", Value::List{int64_t{1}, "x"}}};
  EXPECT_EQ(replacePlaceholders("{{a}}", data), "two");
  EXPECT_EQ(replacePlaceholders("{{f}} $m {{l}} {{none}} {{a-b}}", data), "0.5 map[k:1] [1 x] <nil> {{a-b}}");
  EXPECT_EQ(lookupKeyPath({{"u", Value::Map{{"v", Value::Map{{"w", true}}}}}}, "u.v.w"), Value(true));
  // The path cannot go down into an integer, which yields null and not an error.
  EXPECT_TRUE(lookupKeyPath({{"u", int64_t{1}}}, "u.v").isNull());
}

}  // namespace
}  // namespace orbilune::service::skill::tools
