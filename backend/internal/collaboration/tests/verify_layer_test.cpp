/*
 * Checks how a finished task is judged, from the task's fields to the verdict, its reason and the
 * status left on the task. Most cases go through one helper that builds a fresh layer and calls
 * Verify, while the criteria matcher and the folder-name cleaner are also called directly. Shell
 * cases run real commands in a temporary workspace. Model cases use either a scripted provider, to
 * see the prompt, or the real client against a loopback server, to see the request body as well.
 * Tables of cases carry a name or their input into each failure message.
 */
#include "internal/collaboration/verify_layer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "internal/collaboration/tests/layer_test_support.h"
#include "pkg/llm/openai_provider.h"
#include "internal/service/skill/tools/tests/children_fixture.h"
#include "tests/harness/dead_end_port.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/scoped_env.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/temp_server_dir.h"

namespace orbilune::collaboration {
namespace {

using nlohmann::json;
using platform::Value;
using testing::quietLogger;
using testing::ScriptedProvider;

// The defaults matter to later expectations: the running status lets Verify change it, the run id
// doubles as the fallback folder name, and the description is quoted in the judge's prompt.
Task taskWith(std::string type, std::string status = std::string(kTaskRunning)) {
  Task t;
  t.ID = "task-1";
  t.Name = "页面";
  t.WorkflowID = "run-1";
  t.Status = std::move(status);
  t.Definition.Description = "写出页面";
  t.Definition.Verification.Type = std::move(type);
  return t;
}

// The task is passed by reference because Verify also writes its verdict and status into it. The
// default workspace path does not exist, so a case that runs a command passes a real folder, and a
// null model stands for an unconfigured judge.
VerifyResult verify(Task& task, std::shared_ptr<llm::LLMProvider> llm = nullptr, const std::string& ws = "/nonexistent",
                    service::skill::tools::ChildEnvironment children = service::skill::tools::processChildren()) {
  const VerifyLayer layer(std::move(llm), quietLogger(), ws, std::move(children));
  return layer.Verify(platform::Context::Background(), task);
}

// A "retry" verdict turns into "rethink" once the retry count reaches 2, with the reason
// unchanged: counts 0 and 1 give "retry" for a manual task, 2 gives "rethink". The same step
// applies to missing schema keys, but no output or an output that is not a map gives "rethink" at
// count 0.
TEST(Verify, StrategiesAndTheEscalationOfRepeatedRetries) {
  // Only the schema's keys decide these cases. The later schema with null values still accepts the
  // list under "files" and reports just the two absent keys, in the order a, b although b is
  // written first.
  const Value::Map schema{{"files", Value("list")}, {"output", Value("text")}};
  const Value codeOutput(Value::Map{{"files", Value(Value::List{Value("a.html")})}, {"output", Value("ok")}});
  struct Case {
    const char* name;
    std::string type;
    int retryCount;
    // A stored count of 2 outweighs the task's own 0, so escalation survives a task whose counter
    // starts again.
    int previousRetryCount;  // of the stored result; 0 for none
    std::optional<Value::Map> schema;
    Value output;
    VerifyResult want;
  };
  const Case cases[] = {
      {"manual, first try", "manual", 0, 0, {}, {}, {"retry", "task requires manual review"}},
      {"manual, second try", "manual", 1, 0, {}, {}, {"retry", "task requires manual review"}},
      {"manual, third try", "manual", 2, 0, {}, {}, {"rethink", "task requires manual review"}},
      {"manual, the stored count wins", "manual", 0, 2, {}, {}, {"rethink", "task requires manual review"}},
      {"type in other case", "Manual", 5, 0, {}, {}, {"pass", "no verification type specified"}},
      {"no type", "", 0, 0, {}, {}, {"pass", "no verification type specified"}},
      {"schema absent", "output-schema", 0, 0, {}, {}, {"pass", "no schema specified"}},
      {"schema empty", "output-schema", 0, 0, Value::Map{}, Value("x"), {"pass", "no schema specified"}},
      {"no output", "output-schema", 0, 0, schema, {}, {"rethink", "no output produced"}},
      {"output a text", "output-schema", 0, 0, schema, Value("x"), {"rethink", "output is not a map"}},
      {"keys present", "output-schema", 0, 0, schema, codeOutput, {"pass", "all required fields present"}},
      {"keys missing", "output-schema", 0, 0, Value::Map{{"b", Value()}, {"a", Value()}, {"files", Value()}},
       codeOutput, {"retry", "missing required fields: a, b"}},
      {"keys missing again", "output-schema", 2, 0, Value::Map{{"z", Value()}}, codeOutput,
       {"rethink", "missing required fields: z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Task task = taskWith(c.type);
    task.RetryCount = c.retryCount;
    // A count of 0 leaves the stored result unset, which is the state of a task that was never
    // checked.
    if (c.previousRetryCount > 0) task.VerificationResult = VerifyResult{.Result = "retry", .RetryCount = c.previousRetryCount};
    task.Definition.Verification.Schema = c.schema;
    task.Output = c.output;
    EXPECT_EQ(verify(task), c.want);
    EXPECT_EQ(task.VerificationResult, c.want);
    // "retry" and "rethink" both leave the task failed; they differ only in the stored verdict, so
    // that is where the next step has to be read from.
    EXPECT_EQ(task.Status, c.want.Result == "pass" ? "verified" : "failed");
  }
}

// The verdict is still computed and returned for a task in another state, but the status stays as
// it was, so checking a completed task again cannot turn it into a failed one.
TEST(Verify, OnlyARunningTaskChangesStatus) {
  for (const char* status : {"completed", "pending", "verified"}) {
    SCOPED_TRACE(status);
    Task task = taskWith("manual", status);
    // Criteria on a manual task become the reason itself, replacing the default review text.
    task.Definition.Verification.Criteria = "请人工查看";
    EXPECT_EQ(verify(task), (VerifyResult{"retry", "请人工查看"}));
    EXPECT_EQ(task.Status, status);
  }
}

// A command that cannot be found counts as a pass, recognised by the shell's own failure or by the
// other shell's message in the output, even with exit status 9. Other nonzero exits give "rethink"
// at once. Criteria are looked at after a successful exit, on standard output and standard error
// together.
TEST(TestRun, VerdictsFromTheShellAndTheCriteriaOnItsCapturedOutput) {
  struct Case {
    const char* name;
    std::string command;
    std::string criteria;
    VerifyResult want;
  };
  const Case cases[] = {
      {"no command", "", "", {"pass", "no test command specified"}},
      {"exit 1", "exit 1", "", {"rethink", "test command failed: exit status 1"}},
      {"unknown command", "no-such-command-here --version", "", {"pass", "test command not available, skipped"}},
      {"the other shell's unknown-command text", "echo '不是内部或外部命令' >&2; exit 9", "",
       {"pass", "test command not available, skipped"}},
      {"passes", "true", "", {"pass", "test passed"}},
      {"contains, inside a longer word", "echo looking", "contains:ok", {"pass", "test passed"}},
      {"contains, on standard error", "echo ok >&2", "contains:ok", {"pass", "test passed"}},
      {"contains, missing", "echo fine", "contains:ok", {"rethink", "criteria not met: contains:ok"}},
      {"not_contains holds", "echo fine", "not_contains:ERR", {"pass", "test passed"}},
      {"not_contains fails", "echo 'an ERRor'", "not_contains:ERR", {"rethink", "criteria not met: not_contains:ERR"}},
      {"other criteria, blank output", "printf '  \\n'", "looks right", {"rethink", "criteria not met: looks right"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own workspace, so a folder created by one command cannot affect the next
    // case.
    orbilune::testing::TempDir ws;
    Task task = taskWith("test-run");
    task.Definition.Verification.TestCommand = c.command;
    task.Definition.Verification.Criteria = c.criteria;
    EXPECT_EQ(verify(task, nullptr, ws.str()), c.want);
  }
}

// The folder is looked up by the output's "workspace" text, or by the run id when there is none.
// If that folder does not exist, one named after the task is created and used. Names are cleaned
// first: " 页面? " becomes " 页面_ " and then "页面_", while ".." becomes "_" and so cannot climb out of
// the workspace.
TEST(TestRun, RunsInTheWorkspaceFolderOfTheTaskAndStaysInside) {
  struct Case {
    const char* name;
    Value output;
    std::string taskName;
    bool folderExists;
    std::string wantFolder;
  };
  const Case cases[] = {
      {"the output's workspace", Value(Value::Map{{"workspace", Value("a/b: c")}}), "x", true, "a_b_ c"},
      {"the run id when the output has none", Value(), "x", true, "run-1"},
      {"the task name when the folder is missing", Value(Value::Map{{"workspace", Value("gone")}}), " 页面? ", false,
       "页面_"},
      {"dots stay inside", Value(Value::Map{{"workspace", Value("..")}}), "..", false, "_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orbilune::testing::TempDir ws;
    // Repeats the layer's naming so that the folder can exist beforehand: "a/b: c" turns into
    // "a_b_ c", with the inner space kept.
    const std::string folder = sanitizeTaskName(c.output.find("workspace") ? *c.output.find("workspace")->getString()
                                                                           : std::string("run-1"));
    if (c.folderExists) ws.mkdir(folder);
    Task task = taskWith("test-run");
    task.Name = c.taskName;
    task.Output = c.output;
    task.Definition.Verification.TestCommand = "pwd";
    // The command prints its working directory, so a pass means the full expected path appeared in
    // the output.
    task.Definition.Verification.Criteria = "contains:" + (ws.path() / c.wantFolder).string();
    EXPECT_EQ(verify(task, nullptr, ws.str()).Result, "pass");
    EXPECT_TRUE(std::filesystem::is_directory(ws.path() / c.wantFolder));
  }
}

// The command is model-written; it runs with the scrubbed environment, so
// neither the fixed model keys nor a variable llm.api_key names reach it,
// while the rest of the server's environment does.
TEST(TestRun, TheCommandFindsNoneOfTheWithheldSecrets) {
  using orbilune::testing::ScopedEnv;
  // The withheld values share one prefix, so a single not_contains criterion covers all of them.
  // The last variable is an ordinary one that has to get through.
  const ScopedEnv keys[] = {{"ORBILUNE_LLM_API_KEY", "sk-withheld-1"},
                            {"ANTHROPIC_AUTH_TOKEN", "sk-withheld-2"},
                            {"ANTHROPIC_API_KEY", "sk-withheld-3"},
                            {"MY_VENDOR_KEY", "sk-withheld-4"},
                            {"ORBILUNE_VERIFY_PLAIN", "plain-kept"}};
  // The vendor variable has no fixed name the layer could know; it is withheld because the key
  // setting passed here refers to it.
  const auto named = service::skill::tools::childrenNaming("${MY_VENDOR_KEY}", "");
  orbilune::testing::TempDir ws;
  struct Case {
    std::string criteria;
    VerifyResult want;
  };
  // The second case keeps the first from passing on empty output: it shows that the environment
  // really was listed.
  const Case cases[] = {
      {"not_contains:sk-withheld", {"pass", "test passed"}},
      {"contains:ORBILUNE_VERIFY_PLAIN=plain-kept", {"pass", "test passed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.criteria);
    Task task = taskWith("test-run");
    // Looks in two ways, through the listing and through the shell's own expansion of the
    // variables.
    task.Definition.Verification.TestCommand = "env; echo \"[$ORBILUNE_LLM_API_KEY$ANTHROPIC_API_KEY$MY_VENDOR_KEY]\"";
    task.Definition.Verification.Criteria = c.criteria;
    EXPECT_EQ(verify(task, nullptr, ws.str(), named), c.want);
  }
}

// The task's 200 ms limit ends a command that would sleep for 999 seconds, and the reason says
// "timeout" instead of an exit status.
TEST(TestRun, AHangingCommandStopsAtTheTasksAttemptBound) {
  orbilune::testing::TempDir ws;
  Task task = taskWith("test-run");
  task.TimeoutMs = 200;
  task.Definition.Verification.TestCommand = "sleep 999";
  EXPECT_EQ(verify(task, nullptr, ws.str()), (VerifyResult{"rethink", "test command failed: timeout"}));
}

// Text after the prefix is not trimmed: "contains: b" looks for a space and b, so it matches "a b"
// but not "ab". An empty search text occurs in every output, which makes "contains:" true and
// "not_contains:" false. Criteria without a prefix fail on blank output.
TEST(EvaluateCriteria, PrefixesAreTakenExactly) {
  struct Case {
    const char* output;
    const char* criteria;
    bool want;
  };
  const Case cases[] = {
      {"a b", "contains: b", true},  {"ab", "contains: b", false}, {"x", "contains:", true},
      {"x", "not_contains:", false}, {"ok", "Contains:ok", true},  {" \t\n", "anything", false},
  };
  for (const auto& c : cases) EXPECT_EQ(evaluateCriteria(c.output, c.criteria), c.want) << c.output << " / " << c.criteria;
}

// Each forbidden character becomes one underscore, and outer blanks go afterwards. A result of "."
// or ".." is replaced as a whole because it would name a folder's self or parent; "..." is an
// ordinary name and stays. Blank input gives an empty string, so callers must expect one.
TEST(SanitizeTaskName, ReplacesTheForbiddenCharactersThenTrims) {
  EXPECT_EQ(sanitizeTaskName(R"( a/b\c:d*e?f"g<h>i|j  )"), "a_b_c_d_e_f_g_h_i_j");
  EXPECT_EQ(sanitizeTaskName("keeps spaces inside"), "keeps spaces inside");
  // Trimming comes before the dot check: " . " is first cut to "." and only then replaced.
  EXPECT_EQ(sanitizeTaskName(" . "), "_");
  EXPECT_EQ(sanitizeTaskName(".."), "_");
  EXPECT_EQ(sanitizeTaskName("..."), "...");
  EXPECT_EQ(sanitizeTaskName("  "), "");
}

// An OpenAI-compatible vendor on loopback that answers every chat alike.
struct JudgeVendor {
  // The server member is already constructed when this body runs, so the route is in place before
  // a test can ask for the base URL.
  explicit JudgeVendor(const std::string& content) {
    server.route("POST", "/v1/chat/completions",
                 orbilune::testing::jsonReply(
                     200, json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump()));
  }
  orbilune::testing::FakeHttpServer server;
};

// The reply must begin with "PASS" in capitals. Anything else is a "rethink" that quotes the whole
// reply, so "Pass: fine" fails as surely as "FAIL".
TEST(LLMJudge, VerdictsThroughTheVendorAndTheJudgesRequest) {
  struct Case {
    const char* reply;
    VerifyResult want;
  };
  const Case cases[] = {
      {"PASS: fine", {"pass", "LLM judged as pass"}},
      {"Pass: fine", {"rethink", "LLM judged as fail: Pass: fine"}},
      {"FAIL: 没有标题", {"rethink", "LLM judged as fail: FAIL: 没有标题"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    JudgeVendor vendor(c.reply);
    Task task = taskWith("llm-judge");
    task.Definition.Verification.Criteria = "有标题";
    // Without a "result" key the map goes into the prompt as JSON with its keys sorted, which is
    // why "files" precedes "z" in the expected text.
    task.Output = Value(Value::Map{{"z", Value(1)}, {"files", Value(Value::List{Value("index.html")})}});
    EXPECT_EQ(verify(task, llm::NewOpenAIProvider(vendor.server.baseUrl(), "k")), c.want);

    const auto requests = vendor.server.requests();
    // Stops the test here if the count is off, since the next lines index the first request. It
    // also fixes one model call per check.
    ASSERT_EQ(requests.size(), 1u);
    const json body = json::parse(requests[0].body);
    EXPECT_EQ(body["model"], "default");
    EXPECT_EQ(body["temperature"], 0);
    EXPECT_EQ(body["max_tokens"], 512);
    ASSERT_EQ(body["messages"].size(), 1u);
    EXPECT_EQ(body["messages"][0]["role"], "user");
    EXPECT_EQ(body["messages"][0]["content"],
              "任务描述：写出页面\n任务输出：{\"files\":[\"index.html\"],\"z\":1}\n验证标准：有标题\n\n"
              "请判断任务输出是否满足验证标准。回答以下格式：\nPASS: <原因>\nFAIL: <原因>");
  }
}

// A map with a text "result" contributes just that text; any other map is written as JSON. A plain
// text is used as it stands, while a missing output or a list leaves the field empty. The task
// sets no criteria, so the built-in default appears.
TEST(LLMJudge, TheOutputTextAndTheDefaultCriteria) {
  struct Case {
    const char* name;
    Value output;
    std::string want;
  };
  const Case cases[] = {
      {"a map's result text", Value(Value::Map{{"result", Value("做好了")}, {"x", Value(1)}}), "做好了"},
      {"a map whose result is no text", Value(Value::Map{{"result", Value(2)}}), "{\"result\":2}"},
      {"a text", Value("原文"), "原文"},
      {"no output", Value(), ""},
      {"a list", Value(Value::List{Value("a")}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto llm = ScriptedProvider::replying("PASS");
    Task task = taskWith("llm-judge");
    task.Output = c.output;
    // The verdict is ignored here because only the recorded prompt matters.
    verify(task, llm);
    ASSERT_EQ(llm->requests().size(), 1u);
    EXPECT_EQ(llm->requests()[0].Messages[0].Content,
              "任务描述：写出页面\n任务输出：" + c.want +
                  "\n验证标准：检查输出是否合理、完整、准确\n\n请判断任务输出是否满足验证标准。回答以下格式：\nPASS: <原因>\nFAIL: <原因>");
  }
}

// A judge that is absent or unreachable must not block a run, so both cases pass with a reason
// that says why. A reply that did arrive is held to the exact prefix.
TEST(LLMJudge, MissingOrFailingModelsPassAndALeadingSpaceFails) {
  {
    Task task = taskWith("llm-judge");
    EXPECT_EQ(verify(task), (VerifyResult{"pass", "LLM not configured, skipping judge"}));
  }
  {
    // The vendor client trims the content, so only a double can send it.
    Task task = taskWith("llm-judge");
    // The two spaces in the expected reason are the message's own and the reply's leading one.
    EXPECT_EQ(verify(task, ScriptedProvider::replying(" PASS")), (VerifyResult{"rethink", "LLM judged as fail:  PASS"}));
  }
  {
    Task task = taskWith("llm-judge");
    const orbilune::testing::DeadEndPort deadEnd;
    const auto down = llm::NewOpenAIProvider(deadEnd.url(), "k");
    const VerifyResult got = verify(task, down);
    EXPECT_EQ(got.Result, "pass");
    EXPECT_TRUE(got.Reason.starts_with("LLM judge failed, assuming pass: ")) << got.Reason;
    // The transport's wording varies, so the test only asks that some error text follows the
    // prefix.
    EXPECT_GT(got.Reason.size(), std::string("LLM judge failed, assuming pass: ").size());
  }
}

}  // namespace
}  // namespace orbilune::collaboration
