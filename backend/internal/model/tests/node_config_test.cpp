/*
 * Checks the conversion of a workflow node's settings from a loose key-value map and from JSON
 * text, and the writing of them back. Both readers return a config together with an optional
 * error, so a result can hold usable fields and an error at once. The tests therefore check the
 * two parts separately.
 */
#include <gtest/gtest.h>

#include "internal/model/node_config.h"

namespace orbilune::model {
namespace {

using platform::Value;

// The map is passed by pointer, and a null one means no settings, not a failure.
TEST(NodeConfigFromMap, AbsentMapGivesAnEmptyConfigAndNoError) {
  const auto r = NodeConfigFromMap(nullptr);
  EXPECT_EQ(r.config, NodeConfig{});
  EXPECT_FALSE(r.error);
}

// The number under skill_id leaves SkillID empty and is reported by key, while task_type is still
// read.
TEST(NodeConfigFromMap, SkipsAWrongKindAndKeepsDecodingTheRest) {
  const Value::Map m = {{"skill_id", Value(5.0)}, {"task_type", Value("x")}};
  const auto r = NodeConfigFromMap(&m);
  EXPECT_EQ(r.config.TaskType, "x");
  EXPECT_EQ(r.config.SkillID, "");
  ASSERT_TRUE(r.error);
  EXPECT_NE(r.error->message().find("skill_id"), std::string::npos) << r.error->message();
}

TEST(NodeConfigFromMap, DecodesEveryFieldWithLooseKeyCase) {
  Value::Map args = {{"path", Value("/tmp")}, {"bad", Value(true)}};
  Value::Map branch = {{"label", Value("yes")}, {"Expression", Value("a > 1")}, {"target_id", Value("n2")}};
  // Bad elements are dropped one by one inside their containers: skill_args loses the boolean,
  // conditions keeps one of two, and approvers keeps ann and bob around the number. Keys match in
  // any case, at the top level and inside a branch.
  const Value::Map m = {
      {"SKILL_NAME", Value("reader")},
      {"skill_args", Value(args)},
      {"conditions", Value(Value::List{Value(branch), Value("not an object")})},
      {"approvers", Value(Value::List{Value("ann"), Value(1.0), Value("bob")})},
      {"on_timeout", Value("skip")},
      {"unknown", Value("ignored")},
  };
  const auto r = NodeConfigFromMap(&m);
  EXPECT_EQ(r.config.SkillName, "reader");
  EXPECT_EQ(r.config.SkillArgs, (std::map<std::string, std::string>{{"path", "/tmp"}}));
  ASSERT_EQ(r.config.Conditions.size(), 1u);
  EXPECT_EQ(r.config.Conditions[0], (ConditionBranch{"yes", "a > 1", "n2"}));
  EXPECT_EQ(r.config.Approvers, (std::vector<std::string>{"ann", "bob"}));
  EXPECT_EQ(r.config.OnTimeout, "skip");
  // The dropped elements still count as an error, although the rest of the config was filled in.
  EXPECT_TRUE(r.error);
}

TEST(NodeConfigJson, LeavesEmptyKeysOutAndRoundTrips) {
  EXPECT_EQ(MarshalNodeConfig(NodeConfig{}), "{}");
  NodeConfig c;
  c.SkillID = "s1";
  c.SkillArgs = {{"b", "2"}, {"a", "1"}};
  // The empty label is written out, because leaving empty keys out applies to the config's own
  // keys and not to a branch's. The arguments come out as a, b since the map sorts them.
  c.Conditions = {ConditionBranch{"", "x", "n"}};
  c.MergeStrategy = "all";
  const std::string json = MarshalNodeConfig(c);
  EXPECT_EQ(json,
            R"({"skill_id":"s1","skill_args":{"a":"1","b":"2"},"conditions":[{"label":"","expression":"x",)"
            R"("target_id":"n"}],"merge_strategy":"all"})");
  const auto back = UnmarshalNodeConfig(json);
  EXPECT_FALSE(back.error);
  EXPECT_EQ(back.config, c);
}

TEST(NodeConfigJson, TextThatIsNotAnObjectFails) {
  for (const char* bad : {"not json", "[1]", "\"x\""}) {
    SCOPED_TRACE(bad);
    const auto r = UnmarshalNodeConfig(bad);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.config, NodeConfig{});
  }
  // JSON null is accepted, unlike the other texts that are no object.
  EXPECT_FALSE(UnmarshalNodeConfig("null").error);
}

}  // namespace
}  // namespace orbilune::model
