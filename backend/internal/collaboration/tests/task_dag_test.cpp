/*
 * Checks the path from a model's free-form reply to a task graph and back to JSON. extractJSON
 * cuts the JSON span out of the prose, decodeJson fills a TaskDag or a RethinkReply from it, and
 * toJson writes a graph out again. The decoder is held to the behaviour of Go's encoding/json:
 * keys match in any case, null leaves a field empty, and errors carry Go's wording. Much of the
 * checking is about the difference between a list that is absent and one that is present but
 * empty.
 */
#include "internal/collaboration/task_dag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/collaboration/llm_json.h"

namespace orbilune::collaboration {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// decode the caller still gets the graph in whatever state the decoder left it.
TaskDag decoded(std::string_view text) {
  TaskDag dag;
  auto ok = decodeJson(text, dag);
  EXPECT_TRUE(ok) << text << ": " << ok.error().message();
  return dag;
}

TEST(ExtractJSON, TakesTheOutermostBracesElseTheBracketSpan) {
  struct Case {
    const char* reply;
    const char* json;
  };
  // The span runs from the first "{" to the last "}", and brackets matter only when there is no
  // such span. An array around one object is therefore stripped, while an array of two objects
  // yields {"a":1},{"b":2}, which is not valid JSON and is left for the decoder to reject. When
  // the only "}" comes before the "{", the result is empty.
  const Case cases[] = {
      {"  {\"a\":1}\n", "{\"a\":1}"},
      {"计划如下：\n```json\n{\"a\":{\"b\":[1]}}\n```\n祝好", "{\"a\":{\"b\":[1]}}"},
      {"{}", "{}"},
      {"x {} y", "{}"},
      {"[{\"a\":1}]", "{\"a\":1}"},
      {"[{\"a\":1},{\"b\":2}]", "{\"a\":1},{\"b\":2}"},
      {"[1, 2]", "[1, 2]"},
      {"note: [] done", "[]"},
      {"{ first } and { second }", "{ first } and { second }"},
      {"no json here", ""},
      {"} then {", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(extractJSON(c.reply), c.json);
  }
}

TEST(DecodeTaskDag, MatchesKeysInAnyCase) {
  const char* replies[] = {
      R"({"Tasks":[{"ID":"a","Dependencies":["b"]}]})",
      R"({"TASKS":[{"id":"a","DEPENDENCIES":["b"]}]})",
      R"({"tAsKs":[{"Id":"a","dependencies":["b"]}]})",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    const TaskDag dag = decoded(reply);
    ASSERT_EQ(dag.taskList().size(), 1u);
    EXPECT_EQ(dag.taskList()[0].ID, "a");
    EXPECT_EQ(dag.taskList()[0].dependencyList(), IdList{"b"});
  }
}

TEST(DecodeTaskDag, ReadsEveryFieldIgnoresUnknownKeysAndLeavesNullsEmpty) {
  // "owner" and "confidence" match no field and must not cause an error. The second task sets some
  // fields to null and omits others, and both have to end up the same.
  const TaskDag dag = decoded(R"({
    "tasks": [
      {"id": "t1", "name": "页面", "description": "写页面", "agent_type": "frontend",
       "dependencies": [], "estimated_duration_ms": 120000,
       "verification": {"type": "output-schema", "criteria": "有标题", "test_command": "make",
                        "schema": {"files": ["a"], "n": 2}, "weight": 3},
       "input_artifacts": ["brief.md"], "output_artifacts": ["index.html"], "dispatch_strategy": "round",
       "owner": "someone"},
      {"id": "t2", "name": null, "description": "d", "dependencies": null, "verification": null,
       "estimated_duration_ms": null}
    ],
    "parallel_groups": [["t1"], ["t2"]],
    "global_context": {"lang": "zh", "depth": 1.5},
    "intent": "做网页",
    "confidence": 0.9
  })");
  ASSERT_EQ(dag.taskList().size(), 2u);
  const TaskDefinition& t1 = dag.taskList()[0];
  EXPECT_EQ(t1.ID, "t1");
  EXPECT_EQ(t1.Name, "页面");
  EXPECT_EQ(t1.Description, "写页面");
  EXPECT_EQ(t1.AgentType, "frontend");
  // An empty array is present and empty, unlike the null in t2, which leaves Dependencies absent.
  // toJson later writes the two differently, as [] and null.
  ASSERT_TRUE(t1.Dependencies);
  EXPECT_TRUE(t1.Dependencies->empty());
  EXPECT_EQ(t1.EstimatedDurationMs, 120000);
  EXPECT_EQ(t1.Verification.Type, "output-schema");
  EXPECT_EQ(t1.Verification.Criteria, "有标题");
  EXPECT_EQ(t1.Verification.TestCommand, "make");
  ASSERT_TRUE(t1.Verification.Schema);
  EXPECT_EQ(t1.Verification.Schema->size(), 2u);
  // Free-form schema values have no declared type, so the integer 2 is read as the double 2.0.
  EXPECT_EQ(t1.Verification.Schema->at("n"), platform::Value(2.0));
  EXPECT_EQ(t1.InputArtifacts, IdList{"brief.md"});
  EXPECT_EQ(t1.OutputArtifacts, IdList{"index.html"});
  EXPECT_EQ(t1.DispatchStrategy, "round");

  const TaskDefinition& t2 = dag.taskList()[1];
  EXPECT_EQ(t2.Name, "");
  EXPECT_FALSE(t2.Dependencies);
  EXPECT_EQ(t2.EstimatedDurationMs, 0);
  EXPECT_EQ(t2.Verification.Type, "");
  EXPECT_FALSE(t2.Verification.Schema);
  // This key is missing from t2 altogether, which gives the same absent list as an explicit null.
  EXPECT_FALSE(t2.OutputArtifacts);

  ASSERT_TRUE(dag.ParallelGroups);
  EXPECT_EQ(*dag.ParallelGroups, (std::vector<IdList>{{"t1"}, {"t2"}}));
  ASSERT_TRUE(dag.GlobalContext);
  EXPECT_EQ(dag.GlobalContext->at("lang"), platform::Value("zh"));
  EXPECT_EQ(dag.Intent, "做网页");

  const TaskDag empty = decoded(R"({"tasks":null,"parallel_groups":null,"global_context":null,"intent":null})");
  EXPECT_FALSE(empty.Tasks);
  EXPECT_FALSE(empty.ParallelGroups);
  EXPECT_FALSE(empty.GlobalContext);
  EXPECT_EQ(empty.Intent, "");
}

TEST(DecodeTaskDag, WrongTypesAndBrokenTextFailWithGoTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The struct named is the innermost one, but the path starts at the root, as in
  // TaskDefinition.tasks.id. The number itself is quoted when a fraction meets an integer field
  // (1.5), not when a number meets a string field. Which mismatch comes first is decided by the
  // order in the text: intent is reported ahead of the bad id although toJson writes it last. The
  // last two cases are syntax errors and name no field.
  const Case cases[] = {
      {R"({"tasks":"all"})",
       "json: cannot unmarshal string into Go struct field TaskDag.tasks of type []collaboration.TaskDefinition"},
      {R"({"tasks":[{"id":7}]})",
       "json: cannot unmarshal number into Go struct field TaskDefinition.tasks.id of type string"},
      {R"({"tasks":[{"estimated_duration_ms":1.5}]})",
       "json: cannot unmarshal number 1.5 into Go struct field TaskDefinition.tasks.estimated_duration_ms of type int64"},
      {R"({"tasks":[{"verification":{"schema":[]}}]})",
       "json: cannot unmarshal array into Go struct field Verification.tasks.verification.schema of type "
       "map[string]interface {}"},
      {R"({"parallel_groups":[["a", 1]]})",
       "json: cannot unmarshal number into Go struct field TaskDag.parallel_groups of type string"},
      // The first mismatch is the one reported.
      {R"({"intent":true,"tasks":[{"id":7}]})",
       "json: cannot unmarshal bool into Go struct field TaskDag.intent of type string"},
      {R"(["a"])", "json: cannot unmarshal array into Go value of type collaboration.TaskDag"},
      {R"({"a":1},{"b":2})", "invalid character ',' after top-level value"},
      {R"({"a":)", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TaskDag dag;
    auto ok = decodeJson(c.text, dag);
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error().message(), c.error);
  }
}

TEST(DecodeTaskDag, BytesThatAreNotUtf8ReadAsReplacementRunes) {
  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one. The lone FF byte does not fail the decode; it becomes EF BF BD, the UTF-8 form of U+FFFD.
  const TaskDag dag = decoded("{\"intent\":\"a\xff" "b\"}");
  EXPECT_EQ(dag.Intent, "a\xEF\xBF\xBD" "b");
}

TEST(DecodeRethinkReply, AnObjectMakesAPlanPresentAndNullLeavesItAbsent) {
  RethinkReply reply;
  // An empty object is enough to make NewDag present, so presence says nothing about whether the
  // plan has tasks.
  ASSERT_TRUE(decodeJson(R"({"Action":"replan","new_dag":{},"adjusted_task":null,"reasoning":"why"})", reply));
  EXPECT_EQ(reply.Action, "replan");
  EXPECT_TRUE(reply.NewDag);
  EXPECT_FALSE(reply.AdjustedTask);
}

TEST(TaskDagJson, WritesFieldOrderNullForAbsentListsAndLeavesEmptyExtrasOut) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {R"({"tasks":[{"id":"a","description":"<b>&","dependencies":[]}]})",
       R"({"tasks":[{"id":"a","name":"","description":"\u003cb\u003e\u0026","agent_type":"","dependencies":[],)"
       R"("estimated_duration_ms":0,"verification":{"type":"","criteria":""},"input_artifacts":null,)"
       R"("output_artifacts":null}],"parallel_groups":null,"global_context":null,"intent":""})"},
      {R"({"tasks":[{"id":"a","dispatch_strategy":"s","verification":{"type":"t","test_command":"c",)"
       R"("schema":{"z":1,"a":{"y":true,"b":null}}}}],"parallel_groups":[["a"],[]],"global_context":{}})",
       R"({"tasks":[{"id":"a","name":"","description":"","agent_type":"","dependencies":null,)"
       R"("estimated_duration_ms":0,"verification":{"type":"t","criteria":"","test_command":"c",)"
       R"("schema":{"a":{"b":null,"y":true},"z":1}},"input_artifacts":null,"output_artifacts":null,)"
       R"("dispatch_strategy":"s"}],"parallel_groups":[["a"],[]],"global_context":{},"intent":""})"},
      {R"({"tasks":[{"verification":{"schema":{}}}]})",
       R"({"tasks":[{"id":"","name":"","description":"","agent_type":"","dependencies":null,)"
       R"("estimated_duration_ms":0,"verification":{"type":"","criteria":""},"input_artifacts":null,)"
       R"("output_artifacts":null}],"parallel_groups":null,"global_context":null,"intent":""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(toJson(decoded(c.in)), c.out);
  }
}

}  // namespace
}  // namespace orbilune::collaboration
