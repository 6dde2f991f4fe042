/*
 * Pins the exact JSON text of the workflow records and what is accepted when such text is read
 * back. The first tests call the configuration and variable functions directly, with no record
 * around them; the later ones pass whole records to platform::json::writeRecord. Expected texts
 * are compared byte for byte, so key order, omitted keys and escaping are all part of what is held
 * fixed. Failing input is checked through the returned Result, in places down to its message. The
 * tests share no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "internal/model/workflow.h"
#include "internal/model/workflow_assignment.h"
#include "internal/model/workflow_instance.h"
#include "pkg/platform/json/record.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::model {
namespace {

namespace orm = platform::orm;

using orbilune::testing::k20240102;

// The shared test instant with a chosen fraction and offset; (0, 0) prints as
// 2024-01-02T03:04:05Z.
DateTime stampAt(int32_t nanos, int32_t offset) { return DateTime::fromUnix(k20240102, nanos, offset); }

// Each configuration is written, compared with its exact text and read back, which holds writer
// and reader to the same form. An unset variable list and an empty one must stay apart: null
// against [].
TEST(WorkflowConfigText, EncodesInFieldOrderWithSettingsOnlyWhenPresent) {
  struct Case {
    const char* name;
    WorkflowConfig config;
    const char* text;
  };
  const Case cases[] = {
      {"empty", {}, R"({"auto_start":false,"allow_parallel":false,"variables":null})"},
      {"flags alone", {.AutoStart = true}, R"({"auto_start":true,"allow_parallel":false,"variables":null})"},
      {"empty variable list",
       {.Variables = std::vector<WorkflowVariable>{}},
       R"({"auto_start":false,"allow_parallel":false,"variables":[]})"},
      {"everything",
       {.AutoStart = true,
        .AllowParallel = true,
        .Variables = std::vector<WorkflowVariable>{{"topic", "string", "<none>", "what to write", true}},
        .Settings = R"({"retries": 2})"},
       R"({"auto_start":true,"allow_parallel":true,"variables":[{"name":"topic","type":"string",)"
       R"("default":"\u003cnone\u003e","description":"what to write","required":true}],"settings":{"retries": 2}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = MarshalWorkflowConfig(c.config);
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, c.text);
    // Texts with null or [] for the variables are taken by the reader's shortcut; the one with a
    // filled list falls through to the full parser, so both paths are exercised.
    auto back = UnmarshalWorkflowConfig(*text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, c.config);
  }
}

// Settings go into the output unescaped, so they are checked first: {oops fails at the o, where a
// quoted key would have to begin, and no text is returned.
TEST(WorkflowConfigText, SettingsThatAreNotJsonFailTheEncoding) {
  auto text = MarshalWorkflowConfig({.Settings = "{oops"});
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(),
            "json: error calling MarshalJSON for type json.RawMessage: invalid character 'o' looking for beginning "
            "of object key string");
}

// Keys match without regard to case and unknown keys are skipped, but a value of the wrong JSON
// type fails the whole read.
TEST(WorkflowConfigText, DecodesLenientlyButFailsOnWrongTypesAndBadText) {
  auto c = UnmarshalWorkflowConfig(R"({"Auto_Start":true,"extra":1,"SETTINGS":null,"variables":[null,{"NAME":"x"}]})");
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_TRUE(c->AutoStart);
  EXPECT_EQ(c->Settings, "null") << "the settings keep their text, null included";
  ASSERT_TRUE(c->Variables);
  // A null element still takes its place in the list, as a variable with default fields, so two
  // elements in give two out.
  EXPECT_EQ(*c->Variables, (std::vector<WorkflowVariable>{{}, {.Name = "x"}}));

  // The last two texts begin just like the shortcut's form and differ only near the end, an x
  // after the brace and nul for null; they must reach the parser and fail there. Empty text is an
  // error here, though the configuration's column codec reads it as the defaults.
  for (const char* bad : {"x", R"({"auto_start":"yes"})", R"({"variables":{}})", R"({"variables":[1]})",
                          R"({"variables":[{"required":"no"}]})", "[]", "",
                          R"({"auto_start":true,"allow_parallel":false,"variables":null}x)",
                          R"({"auto_start":true,"allow_parallel":false,"variables":nul})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(UnmarshalWorkflowConfig(bad));
  }
}

TEST(VariableMapText, AbsentIsNullNumbersComeBackAsDoublesAndNonFiniteNumbersFail) {
  EXPECT_EQ(*MarshalVariables(VariableMap()), "null");
  EXPECT_EQ(*MarshalVariables(VariableMap(platform::Value::Map{})), "{}");

  platform::Value::Map m{{"count", platform::Value(3)}, {"tags", platform::Value(platform::Value::List{"a"})}};
  auto text = MarshalVariables(VariableMap(m));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"count":3,"tags":["a"]})");
  auto back = UnmarshalVariables(*text);
  ASSERT_TRUE(back) << back.error().message();
  ASSERT_TRUE(*back);
  // JSON does not tell integers from doubles, so the 3 that went in as an integer is expected back
  // as 3.0.
  EXPECT_EQ((*back)->at("count"), platform::Value(3.0));

  // Both texts read as success with no map inside, so the Result is asserted before the optional
  // it holds is looked at.
  for (const char* none : {"", "null"}) {
    auto v = UnmarshalVariables(none);
    ASSERT_TRUE(v);
    EXPECT_FALSE(*v) << none;
  }
  EXPECT_FALSE(UnmarshalVariables("[1]"));
  EXPECT_FALSE(UnmarshalVariables("x"));

  auto nan = MarshalVariables(VariableMap(platform::Value::Map{{"x", std::nan("")}}));
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error().message(), "json: unsupported value: NaN");
  // The column takes empty text instead: a run keeps going without its variables.
  EXPECT_EQ(orm::Codec<VariableMap>::encode(
                VariableMap(platform::Value::Map{{"x", std::numeric_limits<double>::infinity()}})),
            orm::Value(""));
}

// Records are written with and without their optional members, so the expected texts show which
// keys vanish when unset and which stay, such as "variables":null on an instance and "config":{}
// on a node.
TEST(WorkflowRecordJson, KeysAndOmissionsPerRecord) {
  const Rfc3339Time t = stampAt(0, 0);
  WorkflowNode node{.ID = "n1",
                    .WorkflowID = "w1",
                    .Name = "Step",
                    .Type = "task",
                    .Timeout = 300,
                    .RetryCount = 3,
                    .CreatedAt = t,
                    .UpdatedAt = t};
  WorkflowEdge edge{.ID = "e1", .WorkflowID = "w1", .SourceID = "n1", .TargetID = "n2"};
  Workflow bare{.ID = "w1",
                .Name = "Flow",
                .Category = "general",
                .Version = 1,
                .Status = "draft",
                .CreatedAt = t,
                .UpdatedAt = t};
  Workflow withParts = bare;
  withParts.Nodes = {node};
  withParts.Edges = {edge};
  // withParts took its copy of the edge before these two assignments, so the edge inside the
  // workflow has no condition or label keys while edge itself shows both. Moving them up would
  // change the expected workflow text.
  edge.Condition = "ok";
  edge.Label = "yes";
  WorkflowInstance run{
      .ID = "i1", .WorkflowID = "w1", .Name = "Run", .Status = "pending", .CreatedAt = t, .UpdatedAt = t};
  // Starts as a copy of run, so the two instance texts differ only by the members set below.
  WorkflowInstance fullRun = run;
  fullRun.ProjectID = "p1";
  fullRun.CurrentNodeID = "n1";
  fullRun.Variables = platform::Value::Map{{"n", 1.5}};
  fullRun.Result = std::string(R"({"ok":true})");
  fullRun.Error = "late";
  fullRun.StartedAt = t;
  fullRun.NodeExecutions = {NodeExecution{.ID = "x1",
                                          .InstanceID = "i1",
                                          .NodeID = "n1",
                                          .NodeName = "Step",
                                          .NodeType = "task",
                                          .Status = "done",
                                          .CreatedAt = t}};
  WorkflowAssignment assignment{.ID = "a1",
                                .WorkflowID = "w1",
                                .ProjectID = "p1",
                                .IsActive = true,
                                .Priority = 2,
                                .CreatedAt = t,
                                .UpdatedAt = t};
  WorkflowAssignment configured = assignment;
  configured.Config = std::string(R"({"k":1})");

  const std::string stamps = R"("created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z")";
  // Used for the node alone and again inside the workflow's nodes array: nesting must not change a
  // record's text.
  const std::string nodeJson = R"({"id":"n1","workflow_id":"w1","name":"Step","type":"task","position_x":0,)"
                               R"("position_y":0,"config":{},"timeout":300,"retry_count":3,)" +
                               stamps + "}";
  struct Case {
    const char* name;
    // Keeps the whole Result because the records are written while the table is being built; the
    // loop checks for success before it touches the text.
    platform::Result<std::string> json;
    std::string want;
  };
  const Case cases[] = {
      {"workflow without parts", platform::json::writeRecord(bare),
       R"({"id":"w1","name":"Flow","description":"","category":"general","version":1,"status":"draft",)"
       R"("config":{"auto_start":false,"allow_parallel":false,"variables":null},)" +
           stamps + "}"},
      {"workflow with parts", platform::json::writeRecord(withParts),
       R"({"id":"w1","name":"Flow","description":"","category":"general","version":1,"status":"draft",)"
       R"("config":{"auto_start":false,"allow_parallel":false,"variables":null},)" +
           stamps + R"(,"nodes":[)" + nodeJson +
           R"(],"edges":[{"id":"e1","workflow_id":"w1","source_id":"n1","target_id":"n2"}]})"},
      {"node", platform::json::writeRecord(node), nodeJson},
      {"edge with condition and label", platform::json::writeRecord(edge),
       R"({"id":"e1","workflow_id":"w1","source_id":"n1","target_id":"n2","condition":"ok","label":"yes"})"},
      {"instance, nothing optional", platform::json::writeRecord(run),
       R"({"id":"i1","workflow_id":"w1","name":"Run","status":"pending","variables":null,)" + stamps + "}"},
      {"instance, everything", platform::json::writeRecord(fullRun),
       R"({"id":"i1","workflow_id":"w1","project_id":"p1","name":"Run","status":"pending",)"
       R"("current_node_id":"n1","variables":{"n":1.5},"result":{"ok":true},"error":"late",)"
       R"("started_at":"2024-01-02T03:04:05Z",)" +
           stamps +
           R"(,"node_executions":[{"id":"x1","instance_id":"i1","node_id":"n1","node_name":"Step",)"
           R"("node_type":"task","status":"done","created_at":"2024-01-02T03:04:05Z"}]})"},
      {"assignment without config", platform::json::writeRecord(assignment),
       R"({"id":"a1","workflow_id":"w1","project_id":"p1","is_active":true,"priority":2,)" + stamps + "}"},
      {"assignment with config", platform::json::writeRecord(configured),
       R"({"id":"a1","workflow_id":"w1","project_id":"p1","config":{"k":1},"is_active":true,"priority":2,)" + stamps +
           "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed write ends the test here, since there is no text to compare; a mismatch in the next
    // line only marks the case and lets the loop go on.
    ASSERT_TRUE(c.json) << c.json.error().message();
    EXPECT_EQ(*c.json, c.want);
  }
}

// One member that cannot be written as JSON fails the whole record, instead of being dropped or
// replaced by null.
TEST(WorkflowRecordJson, BadRawJsonOrSettingsFailTheDocument) {
  Workflow wf{.ID = "w1", .Config = {.Settings = "{"}};
  EXPECT_FALSE(platform::json::writeRecord(wf));
  WorkflowInstance run{.ID = "i1", .Result = std::string("not json")};
  EXPECT_FALSE(platform::json::writeRecord(run));
  // The column codec stores empty text for a map with a non-finite number; a JSON document fails
  // instead.
  WorkflowInstance nan{.ID = "i1", .Variables = platform::Value::Map{{"x", std::nan("")}}};
  EXPECT_FALSE(platform::json::writeRecord(nan));
}

}  // namespace
}  // namespace orbilune::model
