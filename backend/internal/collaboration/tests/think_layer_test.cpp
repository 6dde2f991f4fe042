/*
 * Drives the think layer over real HTTP against a fake chat server on loopback. Decompose turns a
 * user request into a task graph: it asks the optional skill searcher, sends one prompt, then
 * extracts, decodes and validates the reply. Rethink sends a failed task's definition and takes
 * either a new graph or a single adjusted task from the reply. The tests script the vendor's
 * answer, then check the returned graph or the exact error text, the recorded request bodies and
 * the log lines. Whole prompts are compared with golden files.
 */
#include "internal/collaboration/think_layer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "internal/collaboration/tests/layer_test_support.h"
#include "pkg/llm/openai_provider.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/captured_log.h"

namespace orbilune::collaboration {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::FakeReply;
using orbilune::testing::jsonReply;
using orbilune::testing::RecordedRequest;
using testing::readGolden;

FakeReply chatReply(const std::string& content) {
  // The extra braces around the message object make choices an array holding one object, the shape
  // in which a chat completion reply arrives.
  return jsonReply(200, json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump());
}

// An OpenAI-compatible vendor on loopback that answers every chat alike.
class Vendor {
 public:
  explicit Vendor(FakeReply reply) {
    server_.route("POST", "/v1/chat/completions", std::move(reply));
  }
  explicit Vendor(const std::string& content) : Vendor(chatReply(content)) {}
  explicit Vendor(orbilune::testing::FakeHandler handler) {
    server_.route("POST", "/v1/chat/completions", std::move(handler));
  }

  // The provider sends to this object's own server, so the Vendor has to outlive every call made
  // through it.
  std::shared_ptr<llm::LLMProvider> provider() const { return llm::NewOpenAIProvider(server_.baseUrl(), "k"); }
  // Returns the requests parsed as JSON, so tests compare values and do not depend on how the body
  // was formatted.
  std::vector<json> bodies() const {
    std::vector<json> out;
    for (const auto& r : server_.requests()) out.push_back(json::parse(r.body));
    return out;
  }

 private:
  FakeHttpServer server_;
};


using orbilune::testing::CapturedLog;

// For tests that do not look at the log.
platform::Logger quiet() { return platform::Logger(std::make_shared<platform::LogSink>(nullptr)); }

// A valid plan shared by several tests, which count its two tasks and two groups. The second task
// depends on the first and so sits in a later group; it also leaves out its duration and
// artifacts, which must not make the plan fail.
constexpr const char* kTwoTaskPlan = R"({
  "tasks": [
    {"id": "task-1", "name": "设计", "description": "设计页面结构", "agent_type": "frontend",
     "dependencies": [], "estimated_duration_ms": 60000,
     "verification": {"type": "llm-judge", "criteria": "结构清晰"}, "output_artifacts": ["design.md"]},
    {"id": "task-2", "name": "实现", "description": "写出 index.html", "agent_type": "frontend",
     "dependencies": ["task-1"], "verification": {"type": "output-schema", "criteria": "包含标题"}}
  ],
  "parallel_groups": [["task-1"], ["task-2"]],
  "global_context": {"style": "简洁"},
  "intent": "做一个网页"
})";

TEST(Decompose, PlansFromProseAroundAFencedPlanWithThePlannersRequest) {
  const std::string reply = std::string("好的，下面是计划：\n```json\n") + kTwoTaskPlan + "\n```\n如需调整请告诉我。";
  struct Case {
    const char* name;
    bool withSearcher;
    platform::Result<std::string> found;
    const char* skills;
  };
  // Failing to find skills is not fatal: a missing searcher, an error and an empty text all put
  // the same sentence in the prompt, and planning goes on. The found value of the first case is
  // not used, as no searcher is installed there.
  const Case cases[] = {
      {"no searcher", false, std::string(), "No existing skills found"},
      {"searcher text", true, std::string("Market skills found:\n- page-maker: makes pages (by 社区)"),
       "Market skills found:\n- page-maker: makes pages (by 社区)"},
      {"searcher error", true, platform::fail("market down"), "No existing skills found"},
      {"searcher empty", true, std::string(), "No existing skills found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vendor vendor(reply);
    std::vector<std::string> asked;
    // Stays empty in the first case, which is how a layer without a searcher is built.
    SkillSearcher searcher;
    if (c.withSearcher) {
      searcher = [&](const platform::Context&, const std::string& q) {
        asked.push_back(q);
        return c.found;
      };
    }
    const auto layer = NewThinkLayer(vendor.provider(), searcher, quiet());
    auto dag = layer->Decompose(platform::Context::Background(), "做一个网页", {"frontend", "qa"});
    ASSERT_TRUE(dag) << dag.error().message();

    ASSERT_EQ(dag->taskList().size(), 2u);
    EXPECT_EQ(dag->taskList()[1].ID, "task-2");
    EXPECT_EQ(dag->taskList()[1].dependencyList(), IdList{"task-1"});
    EXPECT_EQ(dag->taskList()[0].Verification.Type, "llm-judge");
    EXPECT_EQ(dag->Intent, "做一个网页");
    EXPECT_EQ(dag->ParallelGroups->size(), 2u);

    const auto bodies = vendor.bodies();
    // A good reply takes exactly one request.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]["model"], "MiniMax-M2.7");
    EXPECT_EQ(bodies[0]["temperature"], 0.3);
    EXPECT_EQ(bodies[0]["max_tokens"], 8192);
    ASSERT_EQ(bodies[0]["messages"].size(), 1u);
    EXPECT_EQ(bodies[0]["messages"][0]["role"], "user");
    const std::string prompt = bodies[0]["messages"][0]["content"];
    // The expected piece runs on into the next heading, so anything extra between the agent list,
    // the skills and the output format would break the match. Agents are joined with a comma and a
    // space in the order given.
    EXPECT_NE(prompt.find("## 可用 Agent 类型\nfrontend, qa\n\n## 可用技能（先搜索，使用已有技能而非生成新技能）\n" +
                          std::string(c.skills) + "\n\n## 输出格式"),
              std::string::npos)
        << prompt;
    // The searcher is asked once, with the user's request unchanged.
    EXPECT_EQ(asked, c.withSearcher ? std::vector<std::string>{"做一个网页"} : std::vector<std::string>{});
  }
}

TEST(Decompose, SendsTheTemplateWithTheStandardAgentsWhenNoneAreOffered) {
  // An empty object is accepted as a plan without tasks, so this test can look at the prompt
  // alone.
  Vendor vendor("{}");
  const auto layer = NewThinkLayer(vendor.provider(), nullptr, quiet());
  ASSERT_TRUE(layer->Decompose(platform::Context::Background(), "做一个显示\"你好\"的网页", {}));
  ASSERT_EQ(vendor.bodies().size(), 1u);
  // Compares the complete prompt, so any change to the template's wording has to be made in the
  // golden file as well. The quotes in the request check how user text is placed in it.
  EXPECT_EQ(vendor.bodies()[0]["messages"][0]["content"], readGolden("decompose_prompt.txt"));
}

TEST(Decompose, LogsStartSkillsAndCompletionUnderTheThinkLayer) {
  Vendor vendor(kTwoTaskPlan);
  CapturedLog log;
  const auto layer = NewThinkLayer(
      vendor.provider(), [](const platform::Context&, const std::string&) { return std::string("skill-a"); },
      log.logger);
  ASSERT_TRUE(layer->Decompose(platform::Context::Background(), "做网页", {}));
  const auto lines = log.lines();
  // Stops the test here if a line is missing, since the checks below index the lines by position.
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& l : lines) {
    EXPECT_EQ(l["layer"], "think");
    EXPECT_EQ(l["level"], "info");
  }
  EXPECT_EQ(lines[0]["message"], "decompose start");
  // Three characters of three bytes each.
  EXPECT_EQ(lines[0]["input_len"], 9);  // bytes, not characters
  EXPECT_EQ(lines[1]["message"], "found relevant skills");
  EXPECT_EQ(lines[1]["skills"], "skill-a");
  EXPECT_EQ(lines[2]["message"], "decompose complete");
  EXPECT_EQ(lines[2]["task_count"], 2);
  EXPECT_EQ(lines[2]["parallel_groups"], 2);
}

TEST(Decompose, RepliesThatAreNotOnePlanObject) {
  struct Case {
    const char* reply;
    std::optional<std::size_t> tasks;  // none: the call fails
    const char* error;
  };
  // These outcomes follow from the extraction rule. One plan inside an array loses its brackets
  // and decodes normally. Two plans leave an object, a comma and another object, so decoding stops
  // at the comma. An array of strings has no braces, so it is extracted as an array and then fails
  // to fit a TaskDag. A reply without any JSON gets an error of its own.
  const Case cases[] = {
      {"{}", 0, ""},
      {R"([{"tasks":[{"id":"only","description":"d"}],"intent":"i"}])", 1, ""},
      {R"([{"tasks":[]},{"tasks":[]}])", std::nullopt,
       "llm decompose: json unmarshal: invalid character ',' after top-level value"},
      {R"(["a","b"])", std::nullopt,
       "llm decompose: json unmarshal: json: cannot unmarshal array into Go value of type collaboration.TaskDag"},
      {"抱歉，我无法给出计划。", std::nullopt, "llm decompose: no JSON found in LLM response"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Vendor vendor(c.reply);
    auto dag = NewThinkLayer(vendor.provider(), nullptr, quiet())->Decompose(platform::Context::Background(), "x", {});
    if (c.tasks) {
      ASSERT_TRUE(dag) << dag.error().message();
      EXPECT_EQ(dag->taskList().size(), *c.tasks);
    } else {
      ASSERT_FALSE(dag);
      EXPECT_EQ(dag.error().message(), c.error);
    }
  }
}

TEST(Decompose, AnInvalidPlanFailsUnwrappedWithEveryMessageAndLogsThem) {
  // A single task with three defects: a description of just a space counts as empty, "ghost" does
  // not exist, and the dependency on itself is reported twice, as a cycle and as a
  // self-dependency.
  Vendor vendor(R"({"tasks":[{"id":"a","description":" ","dependencies":["a","ghost"]}]})");
  CapturedLog log;
  auto dag = NewThinkLayer(vendor.provider(), nullptr, log.logger)->Decompose(platform::Context::Background(), "x", {});
  ASSERT_FALSE(dag);
  // No "llm decompose: " prefix here: the reply was read correctly and it is the plan that was
  // refused. The messages are joined with "; " in the order in which the log lists them.
  EXPECT_EQ(dag.error().message(),
            "invalid DAG: DAG contains a cycle; Task a has empty description; Task a depends on itself; "
            "Task a references unknown dependency ghost");
  const auto lines = log.lines();
  // Guards the calls to lines.back() below, which would be undefined on an empty list.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["level"], "error");
  EXPECT_EQ(lines.back()["message"], "dag invalid");
  EXPECT_EQ(lines.back()["errors"],
            json({"DAG contains a cycle", "Task a has empty description", "Task a depends on itself",
                  "Task a references unknown dependency ghost"}));
}

TEST(Decompose, AVendorFailureIsWrappedAndTheCallersContextReachesSearchAndVendor) {
  Vendor failing(jsonReply(500, R"({"error":{"message":"overloaded"}})"));
  auto dag = NewThinkLayer(failing.provider(), nullptr, quiet())->Decompose(platform::Context::Background(), "x", {});
  ASSERT_FALSE(dag);
  EXPECT_TRUE(dag.error().message().starts_with("llm decompose: ")) << dag.error().message();
  EXPECT_TRUE(dag.error().cause()) << "the vendor's error is kept as the cause";

  Vendor vendor(kTwoTaskPlan);
  auto [ctx, cancel] = platform::WithCancel(platform::Context::Background());
  // Cancelled before the call starts, so no timing is involved. The searcher is still called and
  // sees the ended context.
  cancel();
  bool searchSawEnd = false;
  const auto layer = NewThinkLayer(
      vendor.provider(),
      [&](const platform::Context& c, const std::string&) {
        searchSawEnd = c.isDone();
        return std::string("skill-a");
      },
      quiet());
  auto cancelled = layer->Decompose(ctx, "x", {});
  EXPECT_TRUE(searchSawEnd);
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().message().starts_with("llm decompose: ")) << cancelled.error().message();
  // The cancellation must remain recognisable through the added prefix, so that callers can tell
  // it from a vendor failure.
  EXPECT_TRUE(platform::is(cancelled.error(), platform::ErrCanceled())) << cancelled.error().message();
  EXPECT_TRUE(vendor.bodies().empty()) << "an ended context sends nothing";
}

TEST(Decompose, ConcurrentRunsEachGetTheirOwnPlan) {
  // The vendor answers by the marker in each prompt.
  Vendor vendor([](const RecordedRequest& r) {
    const std::string prompt = json::parse(r.body)["messages"][0]["content"];
    // Skips past the heading to the start of the user's text; the id is then the rest of that
    // line, such as "run-3".
    const auto at = prompt.find("## 用户请求\n") + std::string("## 用户请求\n").size();
    const std::string id = prompt.substr(at, prompt.find('\n', at) - at);
    return chatReply(json{{"tasks", {{{"id", id}, {"description", "d"}}}}}.dump());
  });
  const auto layer = NewThinkLayer(vendor.provider(), nullptr, quiet());
  // Sized before any thread starts and never resized, so each thread can write its own element
  // without a lock.
  std::vector<std::string> got(6);
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The index is captured by value because the loop changes i while earlier threads are still
    // running.
    runs.emplace_back([&, i] {
      auto dag = layer->Decompose(platform::Context::Background(), "run-" + std::to_string(i), {});
      // Any failure becomes a string that cannot equal "run-N", so the comparison after the joins
      // reports it.
      got[i] = dag && dag->taskList().size() == 1 ? dag->taskList()[0].ID : "failed";
    });
  }
  for (auto& t : runs) t.join();
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], "run-" + std::to_string(i));
}

// The definition passed to the Rethink tests. Its description contains markup characters and its
// schema keys are not in alphabetical order, so the golden prompt also pins down how both are
// written out.
TaskDefinition failedTask() {
  TaskDefinition def;
  const bool ok = decodeJson(R"({"id":"task-1","name":"生成页面","description":"写 <b>index</b> & 样式",
      "agent_type":"frontend","dependencies":[],"estimated_duration_ms":300000,
      "verification":{"type":"test-run","criteria":"页面可打开","test_command":"npm test",
                      "schema":{"files":"x","a":1}},
      "output_artifacts":["index.html"]})",
                             def)
                       .has_value();
  EXPECT_TRUE(ok);
  return def;
}

TEST(Rethink, SendsTheReplanningPromptWithTheFailedDefinition) {
  Vendor vendor(R"({"action":"adjust-task","adjusted_task":{"id":"task-1","description":"d"}})");
  const auto layer = NewThinkLayer(vendor.provider(), nullptr, quiet());
  ASSERT_TRUE(layer->Rethink(platform::Context::Background(), failedTask(), "test command not available", "", 2));
  const auto bodies = vendor.bodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0]["model"], "MiniMax-M2.7");
  // Rethinking runs at a slightly higher temperature than the 0.3 of Decompose, with the same
  // model and token limit.
  EXPECT_EQ(bodies[0]["temperature"], 0.4);
  EXPECT_EQ(bodies[0]["max_tokens"], 8192);
  ASSERT_EQ(bodies[0]["messages"].size(), 1u);
  EXPECT_EQ(bodies[0]["messages"][0]["role"], "user");
  EXPECT_EQ(bodies[0]["messages"][0]["content"], readGolden("rethink_prompt.txt"));
}

TEST(Rethink, TakesTheNewGraphElseWrapsTheAdjustedTask) {
  // Depends on a task that is not in the graph, which Decompose would refuse.
  constexpr const char* kNewDag =
      R"("new_dag":{"tasks":[{"id":"n1","description":"d","dependencies":["nowhere"]}],"intent":"new"})";
  constexpr const char* kAdjusted = R"("adjusted_task":{"id":"task-1","description":"只写 index.html"})";
  struct Case {
    std::string reply;
    const char* firstTask;  // empty: the call fails with error
    const char* intent;
    const char* error;
  };
  // A new graph wins over an adjusted task even when the action is "adjust-task", but an action
  // outside the accepted ones fails even with a graph attached, as "give-up" shows. The prefixes
  // separate two kinds of failure: "rethink: " means the reply was read but offered no usable
  // plan, while "llm rethink: " means the JSON could not be found or decoded.
  const Case cases[] = {
      // The new graph comes back unchecked: its unknown dependency stays.
      {std::string(R"({"action":"adjust-task",)") + kNewDag + "," + kAdjusted + "}", "n1", "new", ""},
      {std::string(R"({"action":"replan",)") + kNewDag + "}", "n1", "new", ""},
      {std::string(R"({"action":"adjust-task",)") + kAdjusted + "}", "task-1", "replanned after failure", ""},
      // The prompt offers "simplify"; it is taken like "adjust-task".
      {std::string(R"({"action":"simplify",)") + kAdjusted + "}", "task-1", "replanned after failure", ""},
      {R"({"action":"replan","analysis":"太难"})", "", "", "rethink: no valid DAG returned (action=replan)"},
      {std::string(R"({"action":"give-up",)") + kNewDag + "}", "", "", "rethink: no valid DAG returned (action=give-up)"},
      {R"({"analysis":"?"})", "", "", "rethink: no valid DAG returned (action=)"},
      {"我不知道", "", "", "llm rethink: no JSON found in LLM response"},
      {R"({"action":7})", "", "", "llm rethink: json unmarshal: json: cannot unmarshal number into Go struct field "
                                  "RethinkReply.action of type string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Vendor vendor(c.reply);
    auto dag = NewThinkLayer(vendor.provider(), nullptr, quiet())
                   ->Rethink(platform::Context::Background(), failedTask(), "reason", "", 1);
    if (*c.firstTask == '\0') {
      ASSERT_FALSE(dag);
      EXPECT_EQ(dag.error().message(), c.error);
      // A failed call has no graph to look at, so the checks below are skipped.
      continue;
    }
    ASSERT_TRUE(dag) << dag.error().message();
    ASSERT_EQ(dag->taskList().size(), 1u);
    EXPECT_EQ(dag->taskList()[0].ID, c.firstTask);
    EXPECT_EQ(dag->Intent, c.intent);
  }
}

TEST(Rethink, TheAdjustedTaskAloneBecomesAOneTaskPlan) {
  Vendor vendor(R"({"action":"adjust-task","adjusted_task":{"id":"task-1","name":"简化","description":"只写 index.html",
                    "verification":{"type":"output-schema","criteria":"包含 html"}}})");
  auto dag = NewThinkLayer(vendor.provider(), nullptr, quiet())
                 ->Rethink(platform::Context::Background(), failedTask(), "reason", "", 3);
  ASSERT_TRUE(dag) << dag.error().message();
  // Nothing is carried over from the failed definition: its agent type "frontend" and its duration
  // of 300000 come out as "" and 0, because the reply does not repeat them. The wrapper adds one
  // group holding the task's id, an empty but present global context and a fixed intent.
  EXPECT_EQ(toJson(*dag),
            R"({"tasks":[{"id":"task-1","name":"简化","description":"只写 index.html","agent_type":"",)"
            R"("dependencies":null,"estimated_duration_ms":0,"verification":{"type":"output-schema",)"
            R"("criteria":"包含 html"},"input_artifacts":null,"output_artifacts":null}],)"
            R"("parallel_groups":[["task-1"]],"global_context":{},"intent":"replanned after failure"})");
}

TEST(Rethink, AVendorFailureIsWrapped) {
  Vendor vendor(jsonReply(500, R"({"error":{"message":"overloaded"}})"));
  auto dag = NewThinkLayer(vendor.provider(), nullptr, quiet())
                 ->Rethink(platform::Context::Background(), failedTask(), "reason", "", 1);
  ASSERT_FALSE(dag);
  EXPECT_TRUE(dag.error().message().starts_with("llm rethink: ")) << dag.error().message();
  // The provider's own error has to stay reachable behind the prefix.
  EXPECT_TRUE(dag.error().cause());
}

}  // namespace
}  // namespace orbilune::collaboration
