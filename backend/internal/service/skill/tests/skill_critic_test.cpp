/*
 * Checks SkillCritic, which reviews a generated skill by fixed rules for its definition and code
 * and then by asking a model. The rule cases use a scripted provider that answers "[]", so their
 * issues come from the rules alone; other cases vary the reply or use a fake HTTP server to see
 * the request. Issues are compared as whole lists, in the order definition, code, model. A verdict
 * is expected to pass only when its list is empty.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/service/skill/skill_critic.h"
#include "tests/harness/scripted_provider.h"
#include "pkg/llm/openai_provider.h"
#include "tests/harness/fake_http_server.h"

namespace orbilune::service::skill {
namespace {

using nlohmann::json;
using orbilune::testing::FakeHttpServer;
using orbilune::testing::jsonReply;
using orbilune::testing::ScriptedProvider;
using Issues = std::vector<std::string>;

// Breaks none of the rules, so a case that changes one field sees only the issues of that change.
// A new rule that this definition fails would upset nearly all cases here.
orbilune::skill::SkillDefinition goodDefinition() {
  orbilune::skill::SkillDefinition def;
  def.Name = "weather-report";
  def.Description = "Reports the weather";
  def.Actions = {{.Name = "fetchWeather", .Handler = "web_search"}, {.Name = "readCache", .Handler = "file_reader"}};
  return def;
}

// Without a code argument there are no files, so the code rules have nothing to report. The YAML
// is a fixed text and does not follow changes made to the definition.
GenerateResult resultWith(orbilune::skill::SkillDefinition def, std::map<std::string, std::string> code = {}) {
  GenerateResult r;
  r.Skill = std::move(def);
  r.Code = std::move(code);
  r.SkillYAML = "name: weather-report";
  return r;
}

// Review with a model that answers modelReply.
ReviewVerdict reviewWith(const GenerateResult* result, const std::string& modelReply = "[]") {
  // The provider is scripted with a single reply, so every review gets a new critic and provider.
  const SkillCritic critic(std::make_shared<ScriptedProvider>(std::vector<platform::Result<std::string>>{modelReply}),
                           "m1");
  return critic.Review(platform::Context::Background(), result);
}

TEST(SkillCritic, DefinitionRulesNameEachBrokenField) {
  struct Case {
    const char* name;
    std::function<void(orbilune::skill::SkillDefinition&)> change;
    Issues issues;
  };
  // The messages count actions from 0, so the second one is action[1]. Handlers are compared with
  // their case: "Web_Search" fails where "web_search" passes. An action with nothing set collects
  // three issues: empty name, name not camelCase, and invalid handler.
  const Case cases[] = {
      {"every rule met", [](auto&) {}, {}},
      {"an upper-case letter in the name", [](auto& d) { d.Name = "Weather-report"; },
       {R"(skill name "Weather-report" is not valid kebab-case)"}},
      {"an underscore in the name", [](auto& d) { d.Name = "weather_report"; },
       {R"(skill name "weather_report" is not valid kebab-case)"}},
      {"a trailing dash", [](auto& d) { d.Name = "weather-"; }, {R"(skill name "weather-" is not valid kebab-case)"}},
      {"an empty name, description and action list",
       [](auto& d) {
         // Clearing all three fields shows that the checks do not stop at the first issue. The
         // empty name is reported twice, once as empty and once as not kebab-case.
         d.Name.clear();
         d.Description.clear();
         d.Actions.clear();
       },
       {"skill name is empty", R"(skill name "" is not valid kebab-case)", "skill description is empty",
        "skill has no actions"}},
      {"api_caller as the first handler", [](auto& d) { d.Actions[0].Handler = "api_caller"; },
       {R"(action[0]: invalid handler "api_caller")"}},
      {"db_query as the second handler", [](auto& d) { d.Actions[1].Handler = "db_query"; },
       {R"(action[1]: invalid handler "db_query")"}},
      {"a handler in another case", [](auto& d) { d.Actions[0].Handler = "Web_Search"; },
       {R"(action[0]: invalid handler "Web_Search")"}},
      {"an underscore in an action name", [](auto& d) { d.Actions[1].Name = "read_cache"; },
       {R"(action[1] name "read_cache" is not camelCase)"}},
      {"an empty action with no handler", [](auto& d) { d.Actions[0] = {}; },
       {"action[0]: name is empty", R"(action[0] name "" is not camelCase)", R"(action[0]: invalid handler "")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh definition, so changes do not add up over the loop.
    auto def = goodDefinition();
    c.change(def);
    const auto result = resultWith(def);
    const auto verdict = reviewWith(&result);
    EXPECT_EQ(verdict.Issues, c.issues);
    EXPECT_EQ(verdict.Passes, c.issues.empty());
  }
}

TEST(SkillCritic, CodeRulesFlagDangerousPatternsMissingErrorChecksAndTodos) {
  struct Case {
    const char* name;
    std::string content;
    Issues issues;
  };
  // Besides matching no pattern, this text must not contain the letters "err", since they alone
  // would call for an error check.
  const std::string clean = "package a\n\nfunc F() any {\n\treturn nil\n}\n";
  // The messages quote the pattern, so editing a pattern changes the expected text too. A path
  // pattern wants a word character after the bracket: "os.Remove(path)" matches, a quoted path
  // does not. The dot stops at a line end, so a "+" two lines below SELECT is not seen, and of the
  // three shell lines only the last matches. Issues follow the order of the patterns, not of the
  // code: io.Copy comes before os.MkdirAll although it is called later. The search for "err" also
  // hits "errors.New".
  const Case cases[] = {
      {"clean code", clean, {}},
      {"an empty file is only empty", "", {"file a.go: code is empty"}},
      {"exec.Command with os.Args", "exec.Command(\"sh\", os.Args[1])",
       {R"(file a.go: potential security issue — exec.Command with user input (exec\.Command\s*\(\s*.*(?:os\.Args|os\.Getenv\(.*(?:PASS|SECRET|KEY|TOKEN))))"}},
      {"exec.Command with a secret from the environment", "exec.Command(\"curl\", os.Getenv(\"API_TOKEN\"))",
       {R"(file a.go: potential security issue — exec.Command with user input (exec\.Command\s*\(\s*.*(?:os\.Args|os\.Getenv\(.*(?:PASS|SECRET|KEY|TOKEN))))"}},
      {"os.Remove on a variable", "os.Remove(path)",
       {R"(file a.go: potential security issue — os.Remove/Truncate on variable path (os\.(Remove|Truncate)\s*\(\s*\w+))"}},
      {"os.Remove on a literal path", "os.Remove(\"/tmp/x\")", {}},
      {"sql built by concatenation, any case", "q := \"select * from t where id=\" + id",
       {R"(file a.go: potential security issue — sql query with string concatenation ((?i)(SELECT|INSERT|UPDATE|DELETE).*\+))"}},
      {"concatenation on the next line does not count", "q := \"SELECT *\"\nq = q\n+ id", {}},
      {"exec with a shell flag", "c := exec.Command(name)\nc.Shell = true\nexec.Command(x).Shell(true)",
       {R"(file a.go: potential security issue — exec with shell=true (exec\.Command.*Shell.*true))"}},
      {"os.OpenFile for writing", "os.OpenFile(p, os.O_WRONLY|os.O_CREATE, 0600)",
       {R"(file a.go: potential security issue — os.OpenFile with O_WRONLY+O_CREATE (os\.OpenFile.*O_WRONLY.*O_CREATE))"}},
      {"io.Copy", "io.Copy(dst, src)",
       {R"(file a.go: potential security issue — io.Copy to unknown destination (io\.Copy\())"}},
      {"os.MkdirAll on a variable", "os.MkdirAll(dir, 0755)",
       {R"(file a.go: potential security issue — os.MkdirAll on variable path (os\.MkdirAll\s*\(\s*\w+))"}},
      {"patterns in their order", "os.MkdirAll(dir, 0755)\nio.Copy(dst, src)",
       {R"(file a.go: potential security issue — io.Copy to unknown destination (io\.Copy\())",
        R"(file a.go: potential security issue — os.MkdirAll on variable path (os\.MkdirAll\s*\(\s*\w+))"}},
      {"err inside a longer word without a check", "return nil, errors.New(\"x\")",
       {"file a.go: code references 'err' but may lack error handling"}},
      {"err with its check", "v, err := f()\nif err != nil {\n\treturn nil, err\n}", {}},
      {"a TODO", "// TODO: finish", {"file a.go: contains TODO/FIXME — consider removing in production code"}},
      {"a FIXME", "// FIXME", {"file a.go: contains TODO/FIXME — consider removing in production code"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The definition is the good one and the file has one name throughout, so the whole list comes
    // from the content of the case.
    const auto result = resultWith(goodDefinition(), {{"a.go", c.content}});
    const auto verdict = reviewWith(&result);
    EXPECT_EQ(verdict.Issues, c.issues);
    EXPECT_EQ(verdict.Passes, c.issues.empty());
  }
}

TEST(SkillCritic, WithoutADefinitionReportsOneIssueAndAsksNoModel) {
  auto vendor = std::make_shared<ScriptedProvider>(std::vector<platform::Result<std::string>>{"[]"});
  const auto critic = NewSkillCritic(vendor, "m1");
  const GenerateResult noSkill;
  // A null result and a result without a definition each end the review with a single issue,
  // before any code rule or model call.
  const auto nil = critic->Review(platform::Context::Background(), nullptr);
  const auto empty = critic->Review(platform::Context::Background(), &noSkill);
  EXPECT_FALSE(nil.Passes);
  EXPECT_EQ(nil.Issues, Issues{"result is nil"});
  EXPECT_FALSE(empty.Passes);
  EXPECT_EQ(empty.Issues, Issues{"skill definition is nil"});
  // The provider records what it is asked, so an empty list proves that neither review reached the
  // model.
  EXPECT_TRUE(vendor->requests().empty());
}

TEST(SkillCritic, ModelReviewRepliesBecomeIssuesAfterTheRuleIssues) {
  struct Case {
    const char* name;
    std::string reply;
    Issues modelIssues;
  };
  // Outer blanks and a code fence, with or without the json tag, are removed before parsing. An
  // empty array, null and blank text all mean no issues. Anything but an array of texts becomes
  // one issue that quotes the reply without its fence: the fenced [1, 2] is reported as "[1, 2]".
  const Case cases[] = {
      {"an empty array", "[]", {}},
      {"an empty array in a json fence", "  ```json\n[]\n```  ", {}},
      {"an array in a bare fence", "```\n[\"unchecked input\"]\n```", {"unchecked input"}},
      {"null", "null", {}},
      {"nothing", "  \n", {}},
      {"an empty fence", "``````", {}},
      {"two issues", R"(["路径遍历", "missing nil check"])", {"路径遍历", "missing nil check"}},
      {"prose", "Looks fine to me.", {"llm review parse error, raw response: Looks fine to me."}},
      {"an array that is not of texts", "```json\n[1, 2]\n```", {"llm review parse error, raw response: [1, 2]"}},
      {"an object", R"({"issues":[]})", {R"(llm review parse error, raw response: {"issues":[]})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto def = goodDefinition();
    // One definition issue and one code issue are planted, so the list shows that the model's
    // issues come after both.
    def.Actions[0].Handler = "api_caller";
    const auto result = resultWith(def, {{"a.go", "// TODO"}});
    const auto verdict = reviewWith(&result, c.reply);
    Issues expected = {R"(action[0]: invalid handler "api_caller")",
                       "file a.go: contains TODO/FIXME — consider removing in production code"};
    expected.insert(expected.end(), c.modelIssues.begin(), c.modelIssues.end());
    EXPECT_EQ(verdict.Issues, expected);
    // The verdict fails even when the model replies "[]", because the two rule issues remain.
    EXPECT_FALSE(verdict.Passes);
  }
}

TEST(SkillCritic, AsksTheModelOnceWithTheGoldenPromptAtTemperatureZero) {
  struct Case {
    const char* modelName;
    const char* sent;
  };
  // An empty model name is replaced by a default before the request is sent.
  const Case cases[] = {{"m1", "m1"}, {"", "minimax"}};
  // Binary mode keeps line endings as they are, because the prompt is compared byte for byte.
  std::ifstream in(std::string(ORBILUNE_SERVICE_GOLDEN_DIR) + "/critic_prompt.txt", std::ios::binary);
  ASSERT_TRUE(in);
  // With round brackets this line would declare a function; the braces make it a string read from
  // the whole file.
  const std::string golden{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modelName);
    // A new server for each case keeps the request count at one per review.
    FakeHttpServer vendor;
    vendor.route("POST", "/v1/chat/completions", jsonReply(200, R"({"choices":[{"message":{"content":"[]"}}]})"));
    const auto critic = NewSkillCritic(llm::NewOpenAIProvider(vendor.baseUrl(), "k"), c.modelName);
    // The files go into a sorted map, so a.go precedes b.go whatever the order here. The golden
    // prompt belongs to exactly this result: changing these inputs may mean changing that file
    // too.
    auto result = resultWith(goodDefinition(), {{"b.go", "package b"}, {"a.go", "package a"}});
    result.SkillYAML = "name: weather-report\ndescription: Reports the weather";
    const auto verdict = critic->Review(platform::Context::Background(), &result);
    EXPECT_TRUE(verdict.Passes);
    EXPECT_TRUE(verdict.Issues.empty());

    ASSERT_EQ(vendor.requests().size(), 1u);
    // The checks read the body that was really sent, so they also cover how the provider turns the
    // critic's call into JSON, including a temperature of 0.
    const json body = json::parse(vendor.requests()[0].body);
    EXPECT_EQ(body["model"], c.sent);
    EXPECT_EQ(body["temperature"], 0);
    EXPECT_EQ(body["max_tokens"], 1024);
    ASSERT_EQ(body["messages"].size(), 1u);
    EXPECT_EQ(body["messages"][0]["role"], "user");
    EXPECT_EQ(body["messages"][0]["content"].get<std::string>(), golden);
  }
}

TEST(SkillCritic, AFailedModelReviewIsOneMoreIssueAndFailsTheVerdict) {
  FakeHttpServer vendor;
  // The definition and the code are fine here, so the failed request is the only thing that can
  // add an issue.
  vendor.route("POST", "/v1/chat/completions", jsonReply(500, "upstream down"));
  const auto critic = NewSkillCritic(llm::NewOpenAIProvider(vendor.baseUrl(), "k"), "m1");
  const auto result = resultWith(goodDefinition(), {{"a.go", "package a"}});
  const auto verdict = critic->Review(platform::Context::Background(), &result);
  EXPECT_FALSE(verdict.Passes);
  // Despite the words "non-fatal", the failure counts as an issue like any other and the verdict
  // does not pass. The review still returns normally, with the status and the reply body in the
  // text.
  EXPECT_EQ(verdict.Issues, Issues{"llm review failed (non-fatal): unexpected status 500: upstream down"});
}

}  // namespace
}  // namespace orbilune::service::skill
