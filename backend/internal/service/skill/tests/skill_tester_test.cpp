/*
 * Checks the path from model-written test cases to stored reports. GenerateTestCases sends one
 * prompt per action to a fake vendor and stores the parsed cases, RunTests sends cases through the
 * skill registry, skips dangerous ones and stores a report, RegressionCheck does so with the
 * stored cases, and GetTestReport reads the latest report back. The fixture shares one store, one
 * fake clock and one registry among these steps, so a test scripts replies or moves the clock
 * before the call it wants to affect. Danger detection, result comparison and the JSON forms are
 * also checked on their own.
 */
#include "internal/service/skill/skill_tester.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>

#include "internal/service/skill/builtin_tools.h"
#include "internal/service/completion/complete_adapter.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "internal/service/skill/tests/skill_test_support.h"
#include "internal/service/tests/migrated_db.h"
#include "pkg/llm/openai_provider.h"
#include "pkg/platform/json/value.h"
#include "tests/harness/fake_http_server.h"
#include "tests/harness/fixed_time.h"

namespace orbilune::service::skill {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using platform::Value;

// A value as a JSON reader makes it (numbers are doubles).
Value fromJson(const char* text) { return platform::json::fromJson(json::parse(text)); }
// The text must be a JSON object, because the map is dereferenced unchecked. It is copied out
// before the temporary value goes away.
Params paramsOf(const char* text) { return *fromJson(text).asMap(); }

std::string errorOf(const platform::Error& e) { return e.message(); }

// Registry skills over the real tools, plus one whose handler only counts
// its calls, behind a fake vendor that answers each action's prompt with
// the reply scripted for it.
class Tester : public ::testing::Test {
 protected:
  void SetUp() override {
    DispatchTable table = builtinDispatch();
    // Rows have to be in the table before it is moved into the system. Counting calls lets a test
    // show that a skipped case never got this far.
    table.setHandler("probe", [this](const ToolCall&) -> ToolResult {
      ++probeCalls;
      return Value(Value::Map{{"success", Value(true)}});
    });
    skills = NewSkillSystem(std::move(table), onThisProcess());
    // Two actions, so coverage for this skill moves in halves. The first has a Config and the
    // second none, which shows in their prompts.
    addSkill("calc", "Evaluates expressions",
             {{.Name = "eval", .Handler = "run_go_script", .Config = {{"mode", Value("const")}}},
              {.Name = "branch", .Handler = "condition_branch"}});
    addSkill("probe", "Counts its calls", {{.Name = "touch", .Handler = "probe"}});
    addSkill("runner", "Runs commands", {{.Name = "run", .Handler = "shell_command"}});

    vendor.route("POST", "/v1/chat/completions", [this](const orbilune::testing::RecordedRequest& req) {
      const std::string prompt = json::parse(req.body)["messages"][0]["content"].get<std::string>();
      std::lock_guard lock(repliesMu);
      // Finds the script by the prompt's whole "Action:" line, because the bare name could also
      // occur elsewhere in the prompt. This ties the fixture to that line of the prompt.
      for (const auto& [action, reply] : replies) {
        if (prompt.find("\nAction: " + action + "\n") != std::string::npos) return reply;
      }
      // An action without a script gets a 500, which the failure tests use as their vendor error.
      return orbilune::testing::jsonReply(500, "no script");
    });
    tester = std::make_shared<SkillTester>(repository::NewSkillTestRepository(store.db), completion, skills, clock);
  }

  void addSkill(std::string id, std::string description, std::vector<SkillAction> actions) {
    auto s = std::make_shared<Skill>();
    // Copied before the move in the next line; swapped, the ID would be empty.
    s->ID = id;
    s->Name = std::move(id);
    s->Description = std::move(description);
    s->Enabled.store(true);
    s->Actions = std::move(actions);
    skills->Register(std::move(s));
  }

  // The model's reply to the prompt of one action.
  void script(const std::string& action, const std::string& content) {
    // The vendor's route reads the same map while it answers a request, so both sides take the
    // lock.
    std::lock_guard lock(repliesMu);
    const json choice = {{"message", {{"content", content}}}};
    replies[action] = orbilune::testing::jsonReply(200, json{{"choices", json::array({choice})}}.dump());
  }

  // In order of arrival, which shows the order in which the actions were asked.
  std::vector<std::string> prompts() const {
    std::vector<std::string> out;
    for (const auto& r : vendor.requests()) out.push_back(json::parse(r.body)["messages"][0]["content"]);
    return out;
  }

  // Counted straight in the database, so the checks do not depend on the tester's own reading
  // code.
  int64_t storedCases() const { return store.count("SELECT COUNT(*) FROM skill_test_cases"); }
  int64_t storedReports() const { return store.count("SELECT COUNT(*) FROM skill_test_reports"); }

  testing::MigratedDb store;
  // Kept by the fixture as well as by the tester, so a test can move the time between two calls.
  std::shared_ptr<platform::FakeClock> clock =
      std::make_shared<platform::FakeClock>(orbilune::testing::kAt20240102);
  std::atomic<int> probeCalls{0};
  std::mutex repliesMu;  // guards replies
  std::map<std::string, orbilune::testing::FakeReply> replies;
  // Declared after the replies its route reads, so it is destroyed before them, and before the
  // provider below, whose initializer needs its address.
  orbilune::testing::FakeHttpServer vendor;
  std::shared_ptr<completion::LLMProvider> completion =
      std::make_shared<completion::llmCompleteAdapter>(llm::NewOpenAIProvider(vendor.baseUrl(), "k"), "m1");
  std::shared_ptr<SkillSystem> skills;
  std::shared_ptr<SkillTester> tester;
};

TEST_F(Tester, GenerateReadsFencedRepliesAndStoresTheCasesInOrder) {
  // Four entries, of which two survive: an empty name or a missing action_name drops an entry. The
  // odd-typed one is kept, with its text arguments read as none and its "yes" as not dangerous.
  script("eval", "```json\n"
                 R"([{"name":"adds","action_name":"eval","input_args":{"script":"2+3"},)"
                 R"("expected_result":{"result":5,"success":true},"is_dangerous":false},)"
                 R"({"name":"","action_name":"eval"},{"name":"no action"},)"
                 R"({"name":"odd types","action_name":"eval","input_args":"2+3","is_dangerous":"yes"}])"
                 "\n```");
  // No fence this time, an action name that differs from the one asked for, and no is_dangerous
  // flag, so the danger has to be found in the word "kill".
  script("branch", R"([{"name":"kills","action_name":"other","input_args":{"condition":"kill the worker"}}])");

  const auto cases = tester->GenerateTestCases(bg(), "calc");
  ASSERT_TRUE(cases) << cases.error().message();
  // Two of the four entries for eval plus one for branch. Index 1 is therefore "odd types".
  ASSERT_EQ(cases->size(), 3u);
  EXPECT_EQ((*cases)[0].Name, "adds");
  EXPECT_EQ((*cases)[0].InputArgs, paramsOf(R"({"script":"2+3"})"));
  EXPECT_EQ((*cases)[0].ExpectedResult, fromJson(R"({"result":5,"success":true})"));
  EXPECT_FALSE((*cases)[1].InputArgs.has_value());
  EXPECT_FALSE((*cases)[1].IsDangerous);
  // The action name as the model wrote it; the danger from the parameters.
  EXPECT_EQ((*cases)[2].ActionName, "other");
  EXPECT_TRUE((*cases)[2].IsDangerous);

  const auto rows = tester->GetStoredTestCases("calc");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  // Looked up by name, so the check does not lean on the order in which rows come back.
  const model::SkillTestCase* adds = nullptr;
  for (const auto& r : *rows) {
    if (r.Name == "adds") adds = &r;
    EXPECT_EQ(r.CreatedAt, "2024-01-02T03:04:05Z");
    EXPECT_EQ(r.ID.size(), 36u);
  }
  ASSERT_NE(adds, nullptr);
  // Numbers are read as doubles, yet a whole one is written back without a fraction: 5 stays 5 and
  // does not become 5.0.
  EXPECT_EQ(adds->InputArgs, R"({"script":"2+3"})");
  EXPECT_EQ(adds->ExpectedResult, R"({"result":5,"success":true})");
  // Absent arguments and results are stored as the JSON text null. A SQL NULL would not equal
  // 'null' and the count would be 0.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM skill_test_cases WHERE name = 'odd types' AND input_args = 'null' "
                        "AND expected_result = 'null' AND is_dangerous = 0"),
            1);
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM skill_test_cases WHERE name = 'kills' AND is_dangerous = 1"), 1);

  const auto sent = prompts();
  ASSERT_EQ(sent.size(), 2u);
  // The full text is pinned, so a change of wording or spacing in the prompt has to be made here
  // too.
  EXPECT_EQ(sent[0],
            "You are a QA engineer. Generate 2-3 test cases for the following skill action.\n"
            "\n"
            "Skill: calc (Evaluates expressions)\n"
            "Action: eval\n"
            "Handler: run_go_script\n"
            "Config: {\"mode\":\"const\"}\n"
            "\n"
            "For each test case, return a JSON object with:\n"
            "- name: string (descriptive test name)\n"
            "- action_name: string (must be \"eval\")\n"
            "- input_args: object (parameters to pass to the action)\n"
            "- expected_result: any (what the action should return on success)\n"
            "- is_dangerous: bool (true if this test performs destructive operations like rm, delete, drop)\n"
            "\n"
            "Dangerous keywords that set is_dangerous=true: rm, rm -rf, delete, drop, truncate, shutdown, halt, kill, "
            "sudo, chmod 777, mkfs, dd if=, :(){:|:&};:\n"
            "\n"
            "Return a JSON array of test cases. No markdown, no explanation\xE2\x80\x94just the JSON array.\n");
  // An action without a Config prints null, not an empty object.
  EXPECT_NE(sent[1].find("Handler: condition_branch\nConfig: null\n"), std::string::npos);
}

TEST_F(Tester, GenerateFailuresStoreNothing) {
  // 21 characters, 300 blanks and a bracket make 322, more than the 200 that the error message
  // quotes before it adds "...".
  const std::string prose = "Here are the cases: [" + std::string(300, ' ') + "]";
  struct Case {
    const char* name;
    std::optional<std::string> evalReply;  // none: the vendor fails
    std::string want;
  };
  // The reply is parsed as it stands: an array inside prose is not dug out. The 12-character
  // object is quoted whole, without dots, because it is under the limit.
  const Case cases[] = {
      {"prose around the array", prose,
       "generate cases for action eval: parse llm response: invalid character 'H' looking for beginning of value "
       "(raw: " + prose.substr(0, 200) + "...)"},
      {"an object instead of an array", std::string(R"({"name":"x"})"),
       "generate cases for action eval: parse llm response: json: cannot unmarshal object into Go value of type "
       R"([]map[string]interface {} (raw: {"name":"x"}))"},
      {"the vendor fails", std::nullopt, "generate cases for action eval: llm complete: unexpected status 500: no script"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(repliesMu);
      // Clears the script of the round before, so the case without a reply really meets the
      // vendor's 500.
      replies.clear();
    }
    if (c.evalReply) script("eval", *c.evalReply);
    const auto got = tester->GenerateTestCases(bg(), "calc");
    ASSERT_FALSE(got);
    EXPECT_EQ(errorOf(got.error()), c.want);
  }

  // The second action's failure comes after the first's cases were made.
  script("eval", R"([{"name":"adds","action_name":"eval"}])");
  // Now eval succeeds and branch has no script, so the error names the second action.
  const auto second = tester->GenerateTestCases(bg(), "calc");
  ASSERT_FALSE(second);
  EXPECT_EQ(errorOf(second.error()),
            "generate cases for action branch: llm complete: unexpected status 500: no script");

  const auto unknown = tester->GenerateTestCases(bg(), "nope");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(errorOf(unknown.error()), R"(skill "nope" not found)");
  // Zero after the failures above, including the one where the first action already had its case:
  // nothing is saved until each action has succeeded.
  EXPECT_EQ(storedCases(), 0);
}

TEST(DangerousCommands, WholeWordsAndPhrasesInAnyTextValue) {
  struct Case {
    const char* args;
    bool dangerous;
  };
  // The positive cases vary letter case, nesting and spacing. The negative ones hide the words
  // inside longer ones, such as "rm" in "format", "kill" in "skill", "halt" in "asphalt" and 777
  // in 7777, or put them in a key.
  const Case cases[] = {
      {R"({"cmd":"rm -rf /tmp/x"})", true},
      {R"({"sql":"DROP TABLE users"})", true},
      {R"({"steps":["ok",{"run":"sudo reboot"}]})", true},
      {R"({"cmd":"chmod  777 /srv"})", true},
      {R"({"cmd":"dd if=/dev/zero of=/dev/sda"})", true},
      {R"({"cmd":":(){ :|:& };:"})", true},
      {R"({"cmd":"Shutdown now"})", true},
      {R"({"data_format":"csv","path":"skill_dir"})", false},
      {R"({"format":"platform","text":"skill"})", false},
      {R"({"widget":"dropdown","road":"asphalt"})", false},
      {R"({"mode":"chmod 7777"})", false},
      {R"({"rm":"keys are not values","kill":1})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(namesDangerousCommand(paramsOf(c.args)), c.dangerous) << c.args;
  // A case without parameters names no command, so this is false and not an error.
  EXPECT_FALSE(namesDangerousCommand(std::nullopt));
}

TEST(CompareResults, ExpectedValuesMatchLeniently) {
  struct Case {
    const char* name;
    Value actual;
    const char* expected;
    bool matches;
  };
  // The comparison is one-sided: what is expected must be in the actual value, which may hold
  // more. Null at the top accepts anything, but null under a key still needs that key. Arrays get
  // no such leeway, so three elements never match two.
  const Case cases[] = {
      {"null expects nothing", Value(), "null", true},
      {"null expects nothing of a map", Value(Value::Map{}), "null", true},
      {"an int matches the same double", Value(5), "5.0", true},
      {"an int inside a map", Value(Value::Map{{"result", Value(5)}}), R"({"result":5.0})", true},
      {"extra keys are fine",
       Value(Value::Map{{"a", Value(1)}, {"b", Value(2)}, {"c", Value(3)}}), R"({"a":1})", true},
      {"a missing key fails", Value(Value::Map{{"a", Value(1)}}), R"({"b":1})", false},
      {"a null value only requires the key", Value(Value::Map{{"a", Value("x")}}), R"({"a":null})", true},
      {"a null value still requires the key", Value(Value::Map{{"b", Value("x")}}), R"({"a":null})", false},
      {"nested objects compare recursively",
       Value(Value::Map{{"o", Value(Value::Map{{"x", Value(1)}, {"y", Value(2)}})}}), R"({"o":{"y":2}})", true},
      {"arrays element by element", Value(Value::List{Value(Value::Map{{"a", Value(1)}, {"b", Value(2)}})}),
       R"([{"a":1}])", true},
      {"arrays of different lengths", Value(Value::List{Value(1), Value(2), Value(3)}), "[1,2]", false},
      {"an object against an array", Value(Value::Map{{"a", Value(1)}}), "[1]", false},
      {"differing scalars", Value("yes"), R"("no")", false},
      {"a text against a number", Value("5"), "5", false},
      {"NaN has no JSON", Value(std::nan("")), "0", false},
  };
  // The expected side comes from JSON with doubles while the actual side may hold ints, so 5 and
  // 5.0 have to count as equal.
  for (const auto& c : cases) EXPECT_EQ(compareResults(c.actual, fromJson(c.expected)), c.matches) << c.name;
}

TEST_F(Tester, RunCountsResultsAndCoversTheShareOfActionsWithAPass) {
  // Two passes on eval, the second with nothing expected. The branch case fails because 9 > 5
  // holds while false is expected, and the last one names an action that calc does not have.
  const std::vector<TestCase> cases = {
      {.Name = "sum", .ActionName = "eval", .InputArgs = paramsOf(R"({"script":"2+3"})"),
       .ExpectedResult = fromJson(R"({"result":5.0,"success":true})")},
      {.Name = "sum again", .ActionName = "eval", .InputArgs = paramsOf(R"({"script":"1+1"})")},
      {.Name = "branch mismatch", .ActionName = "branch",
       .InputArgs = paramsOf(R"({"condition":"score > 5","input_data":{"score":9}})"),
       .ExpectedResult = fromJson(R"({"result":false})")},
      {.Name = "unknown action", .ActionName = "nope", .ExpectedResult = fromJson("1")},
  };
  const auto report = tester->RunTests(bg(), "calc", cases);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->ID.size(), 36u);
  EXPECT_EQ(report->SkillID, "calc");
  EXPECT_EQ(report->GeneratedAt, "2024-01-02T03:04:05Z");
  // The counts add up: 2 passed + 2 failed + 0 skipped = 4.
  EXPECT_EQ((std::array{report->Total, report->Passed, report->Failed, report->Skipped}),
            (std::array<int64_t, 4>{4, 2, 2, 0}));
  // Coverage counts actions and not cases: eval has a pass and branch has none, so 1 of 2. The
  // second pass on eval adds nothing, and neither does the unknown action.
  EXPECT_DOUBLE_EQ(report->Coverage, 0.5);
  ASSERT_EQ(report->Results.size(), 4u);
  EXPECT_EQ(report->Results[0].Status, "passed");
  EXPECT_EQ(report->Results[0].Error, "");
  EXPECT_EQ(report->Results[2].Status, "failed");
  EXPECT_EQ(report->Results[2].Error, "output mismatch");
  // A mismatch keeps the real output for comparison, while an action that never ran has none and
  // stays null.
  EXPECT_FALSE(report->Results[2].Actual.isNull());
  EXPECT_EQ(report->Results[3].Status, "failed");
  EXPECT_EQ(report->Results[3].Error, R"(action "nope" not found on skill "calc")");
  EXPECT_TRUE(report->Results[3].Actual.isNull());
  EXPECT_EQ(report->Results[3].Expected, Value(1.0));

  // The date is the day part of the clock's time, and a direct run is stored with an empty
  // version.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM skill_test_reports WHERE id = ? AND category = 'skill_test' "
                        "AND date = '2024-01-02' AND version = '' AND passed = 2 AND coverage = 0.5",
                        {report->ID}),
            1);
  // Two checks in one: the read did not fail, and a report was found.
  const auto back = tester->GetTestReport("calc");
  ASSERT_TRUE(back && *back);
  // The id is not filled in on a report that is read back, although the stored row has one.
  EXPECT_EQ((*back)->ID, "");
  // Read back as it was stored, field by field.
  const TestReport& stored = **back;
  EXPECT_EQ(stored.SkillID, "calc");
  EXPECT_EQ((std::array{stored.Total, stored.Passed, stored.Failed, stored.Skipped}),
            (std::array<int64_t, 4>{4, 2, 2, 0}));
  EXPECT_DOUBLE_EQ(stored.Coverage, 0.5);
  EXPECT_EQ(stored.GeneratedAt, "2024-01-02T03:04:05Z");
  struct Row {
    const char* name;
    const char* action;
    const char* status;
    const char* error;
    Value expected;
  };
  const Row rows[] = {
      {"sum", "eval", "passed", "", fromJson(R"({"result":5.0,"success":true})")},
      {"sum again", "eval", "passed", "", Value()},
      {"branch mismatch", "branch", "failed", "output mismatch", fromJson(R"({"result":false})")},
      {"unknown action", "nope", "failed", R"(action "nope" not found on skill "calc")", Value(1.0)},
  };
  // Has to stop the test on a mismatch, because the loop below indexes both lists together.
  ASSERT_EQ(stored.Results.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(stored.Results[i].Name, rows[i].name);
    EXPECT_EQ(stored.Results[i].Action, rows[i].action);
    EXPECT_EQ(stored.Results[i].Status, rows[i].status);
    EXPECT_EQ(stored.Results[i].Error, rows[i].error);
    EXPECT_EQ(stored.Results[i].Expected, rows[i].expected);
  }
  EXPECT_TRUE(stored.Results[3].Actual.isNull());
}

TEST_F(Tester, DangerousCasesAreSkippedAndNeverReachTheRegistry) {
  // The first is dangerous by its flag, the second by its arguments alone. The third holds "rm"
  // and "kill" only inside longer words and has to run.
  const std::vector<TestCase> probeCases = {
      {.Name = "flagged", .ActionName = "touch", .ExpectedResult = fromJson("1"), .IsDangerous = true},
      {.Name = "names rm", .ActionName = "touch", .InputArgs = paramsOf(R"({"cmd":"rm -rf /"})")},
      {.Name = "harmless words", .ActionName = "touch",
       .InputArgs = paramsOf(R"({"data_format":"csv","path":"skill_dir"})")},
  };
  const auto report = tester->RunTests(bg(), "probe", probeCases);
  ASSERT_TRUE(report) << report.error().message();
  // The one call belongs to the harmless case; skipping happens before the handler is reached.
  EXPECT_EQ(probeCalls.load(), 1);
  EXPECT_EQ((std::array{report->Passed, report->Skipped}), (std::array<int64_t, 2>{1, 2}));
  for (int i : {0, 1}) {
    const TestResult& r = report->Results[i];
    EXPECT_EQ(r.Status, "skipped");
    EXPECT_EQ(r.Error, "skipped: dangerous operation");
    EXPECT_TRUE(r.Actual.isNull());
    // The flagged case expected 1, yet a skipped result carries no expected value.
    EXPECT_TRUE(r.Expected.isNull());
  }
  // The skill has one action and it passed once, so 1 of 1; skipped cases do not lower the share.
  EXPECT_DOUBLE_EQ(report->Coverage, 1.0);

  // Cases never run through a handler that runs commands, whatever they say.
  const auto shell = tester->RunTests(
      bg(), "runner", {{.Name = "echo", .ActionName = "run", .InputArgs = paramsOf(R"({"command":"echo hi"})")}});
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->Skipped, 1);
  // "echo hi" names nothing dangerous, so here the shell_command handler alone causes the skip,
  // under the same error text.
  EXPECT_EQ(shell->Results[0].Error, "skipped: dangerous operation");
}

TEST_F(Tester, RunEdgeCases) {
  // An empty list is a valid run: its report is stored, and coverage is 0.
  const auto empty = tester->RunTests(bg(), "calc", {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Total, 0);
  EXPECT_TRUE(empty->Results.empty());
  EXPECT_EQ(empty->Coverage, 0);
  EXPECT_EQ(storedReports(), 1);

  const auto unknown = tester->RunTests(bg(), "nope", {{.Name = "x", .ActionName = "y"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(errorOf(unknown.error()), R"(skill "nope" not found)");
  // Still the one report of the empty run: an unknown skill fails as a whole, unlike an unknown
  // action, which fails one case inside a report.
  EXPECT_EQ(storedReports(), 1);

  // Without its table the report cannot be saved, so the error arises after the case has run.
  store.exec("DROP TABLE skill_test_reports");
  const auto unstored = tester->RunTests(bg(), "calc", {{.Name = "sum", .ActionName = "eval",
                                                         .InputArgs = paramsOf(R"({"script":"1"})")}});
  ASSERT_FALSE(unstored);
  // Just the prefix is compared, because the rest is the database's own wording.
  EXPECT_TRUE(errorOf(unstored.error()).starts_with("persist report: ")) << errorOf(unstored.error());
  // The finished report travels inside the error, so the caller can still show the results that
  // could not be stored.
  const TestReport* carried = reportOf(unstored.error());
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->Passed, 1);
}

TEST_F(Tester, RegressionRunsTheStoredCasesAndTagsItsReport) {
  // With no stored cases the answer is an all-zero report without an id, and it is not saved.
  // RunTests differs here: given an empty list, it does save one.
  const auto none = tester->RegressionCheck(bg(), "calc", "v1");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->ID, "");
  EXPECT_EQ(none->SkillID, "calc");
  EXPECT_EQ(none->GeneratedAt, "2024-01-02T03:04:05Z");
  EXPECT_EQ((std::array{none->Total, none->Passed, none->Failed, none->Skipped}), (std::array<int64_t, 4>{}));
  EXPECT_EQ(storedReports(), 0);
  // Having no report is a normal answer, an empty optional and not an error.
  EXPECT_EQ(tester->GetTestReport("calc").value(), std::nullopt);

  // "adds" passes, since 2+3 gives 5 and extra keys in the output are allowed. "wrong" fails,
  // since 1 is not 2. The branch case says "drop" and will be skipped.
  script("eval", R"([{"name":"adds","action_name":"eval","input_args":{"script":"2+3"},"expected_result":{"result":5}},)"
                 R"({"name":"wrong","action_name":"eval","input_args":{"script":"1"},"expected_result":{"result":2}}])");
  script("branch", R"([{"name":"drops","action_name":"branch","input_args":{"condition":"drop table"}}])");
  ASSERT_TRUE(tester->GenerateTestCases(bg(), "calc"));

  // Moves the clock from 03:04:05 to 04:04:05, so the report's time shows that it is taken at the
  // run and not when the cases were made.
  clock->advance(1h);
  const auto tagged = tester->RegressionCheck(bg(), "calc", "v2");
  ASSERT_TRUE(tagged) << tagged.error().message();
  EXPECT_EQ((std::array{tagged->Total, tagged->Passed, tagged->Failed, tagged->Skipped}),
            (std::array<int64_t, 4>{3, 1, 1, 1}));
  // The version tag is checked in the row, where it is stored beside the report's id.
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM skill_test_reports WHERE id = ? AND version = 'v2'", {tagged->ID}), 1);

  const auto latest = tester->GetTestReport("calc");
  ASSERT_TRUE(latest && *latest);
  EXPECT_EQ((*latest)->ID, "");
  EXPECT_EQ((*latest)->GeneratedAt, "2024-01-02T04:04:05Z");
  EXPECT_EQ((std::array{(*latest)->Total, (*latest)->Passed, (*latest)->Failed}), (std::array<int64_t, 3>{3, 1, 1}));
  EXPECT_EQ((*latest)->Results.size(), 3u);

  // An empty tag is accepted and still produces a stored report.
  const auto untagged = tester->RegressionCheck(bg(), "calc", "");
  ASSERT_TRUE(untagged);
  EXPECT_EQ(store.count("SELECT COUNT(*) FROM skill_test_reports WHERE id = ? AND version = ''", {untagged->ID}), 1);
}

TEST_F(Tester, TheLatestReportBreaksTiesByTheSmallerId) {
  const TestCase pass{.Name = "p", .ActionName = "eval", .InputArgs = paramsOf(R"({"script":"1"})")};
  // The clock does not move between the two runs, so both reports have the same time and the id
  // must decide.
  const auto one = tester->RunTests(bg(), "calc", {pass});
  const auto two = tester->RunTests(bg(), "calc", {pass, pass});
  ASSERT_TRUE(one && two);
  const auto latest = tester->GetTestReport("calc");
  ASSERT_TRUE(latest && *latest);
  // Ids differ from run to run, so the expected winner is worked out here. The totals 1 and 2 tell
  // the reports apart, as the id is blank when read back.
  EXPECT_EQ((*latest)->Total, one->ID < two->ID ? 1 : 2);

  // Results that cannot be parsed cost the report its list and do not make the read fail.
  store.exec("UPDATE skill_test_reports SET results = 'not json'");
  EXPECT_TRUE(tester->GetTestReport("calc").value()->Results.empty());
}

TEST(TestJson, CasesAndReportsInTheRoutesForm) {
  const std::vector<TestCase> cases = {
      {.Name = "a", .ActionName = "eval", .InputArgs = paramsOf(R"({"script":"1"})"), .ExpectedResult = Value(1.0)},
      {.Name = "b", .ActionName = "eval"}};
  // Keys come in a fixed order, unset arguments and results are written as null, and 1.0 is
  // written as 1.
  EXPECT_EQ(marshalTestCases(cases),
            R"([{"name":"a","action_name":"eval","input_args":{"script":"1"},"expected_result":1,"is_dangerous":false},)"
            R"({"name":"b","action_name":"eval","input_args":null,"expected_result":null,"is_dangerous":false}])");
  const auto back = unmarshalTestCases(marshalTestCases(cases));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].InputArgs, cases[0].InputArgs);
  EXPECT_FALSE((*back)[1].InputArgs.has_value());
  // Text where an object belongs is refused here, although the same slip in a model's reply is let
  // through as no arguments. It also shows that the oddly cased key was recognised.
  EXPECT_FALSE(unmarshalTestCases(R"([{"Input_Args":"x"}])"));
  // Keys are matched without regard to case.
  EXPECT_EQ(unmarshalTestCases(R"([{"NAME":"n","Is_Dangerous":true}])").value().at(0).IsDangerous, true);

  // The totals deliberately disagree with the two results, because marshalling writes the fields
  // as they stand and recounts nothing.
  const TestReport report{.ID = "r",
                          .SkillID = "s",
                          .Total = 1,
                          .Skipped = 1,
                          .Results = {{.Name = "a", .Action = "eval", .Status = "skipped", .Error = "why"},
                                      {.Name = "b", .Action = "eval", .Status = "passed", .Actual = Value(2)}},
                          .Coverage = 0.5,
                          .GeneratedAt = "2024-01-02T03:04:05Z"};
  // The error key is left out when it is empty, as in the second result, while actual and expected
  // are written even when null.
  EXPECT_EQ(marshalTestReport(report),
            R"({"id":"r","skill_id":"s","total":1,"passed":0,"failed":0,"skipped":1,"results":[)"
            R"({"name":"a","action":"eval","status":"skipped","actual":null,"expected":null,"error":"why"},)"
            R"({"name":"b","action":"eval","status":"passed","actual":2,"expected":null}],)"
            R"("coverage":0.5,"generated_at":"2024-01-02T03:04:05Z"})");
}

}  // namespace
}  // namespace orbilune::service::skill
