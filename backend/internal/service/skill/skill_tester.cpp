/*
 * Turns model replies, stored rows or caller JSON into TestCase values, runs them through the
 * skill registry and writes the outcome as report rows. Generation builds one prompt per action,
 * strips and parses the reply, and stores cases after the last action has answered. Stored cases
 * come back through RegressionCheck, which rebuilds them and hands them to RunTests. There a
 * danger gate stands in front of every Execute call, whatever the source of the case. Results are
 * compared, stored and answered as JSON, so the key names written here must agree with those read
 * back.
 */
#include "internal/service/skill/skill_tester.h"

#include <re2/re2.h>

#include <set>

#include "internal/service/skill/call_root.h"
#include "internal/service/common/json_text.h"
#include "internal/service/skill/skill_system.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::skill {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using platform::Result;
using platform::Value;

// Counted in bytes of the cleaned reply: 200 bytes are quoted whole, 201 are cut to 200 with "..."
// added.
constexpr std::size_t kRawReplyCut = 200;

// Handlers that start programs, run command lines or SQL, or any other
// tool by name: a model-written case never runs through them, whatever it
// says of itself.
bool runsPrograms(std::string_view handler) {
  // Matching is exact, case included. A handler missing from this set is held back only by the
  // case's own flag or parameters, so a new handler that starts programs belongs here. std::less<>
  // lets the lookup take a string_view without building a string.
  static const std::set<std::string, std::less<>> kHandlers = {"shell_command", "cmd_batch",     "code_executor",
                                                               "db_query",      "loop_execute",  "openclaw_script"};
  return kHandlers.contains(handler);
}

// The keys asked for here are the ones caseFromModel reads; rename one and the other must follow,
// or the field is ignored.
std::string casePrompt(const Skill& skill, const SkillAction& action) {
  // An action without config, or with config that does not encode, is described as "null", so the
  // prompt can still be built.
  const std::string config =
      action.Config.empty() ? std::string("null") : common::encodeJson(Value(action.Config)).value_or("null");
  std::string p;
  p += "You are a QA engineer. Generate 2-3 test cases for the following skill action.\n";
  p += "\n";
  p += "Skill: " + skill.Name + " (" + skill.Description + ")\n";
  p += "Action: " + action.Name + "\n";
  p += "Handler: " + action.Handler + "\n";
  p += "Config: " + config + "\n";
  p += "\n";
  p += "For each test case, return a JSON object with:\n";
  p += "- name: string (descriptive test name)\n";
  // runSingleTest finds the action by this exact name, while caseFromModel checks merely that some
  // name is present.
  p += "- action_name: string (must be \"" + action.Name + "\")\n";
  p += "- input_args: object (parameters to pass to the action)\n";
  p += "- expected_result: any (what the action should return on success)\n";
  p += "- is_dangerous: bool (true if this test performs destructive operations like rm, delete, drop)\n";
  p += "\n";
  // This list steers the model's own flag; textNamesDanger holds its patterns separately, so a new
  // keyword has to be added in both places.
  p += "Dangerous keywords that set is_dangerous=true: rm, rm -rf, delete, drop, truncate, shutdown, halt, kill, sudo, "
       "chmod 777, mkfs, dd if=, :(){:|:&};:\n";
  p += "\n";
  p += "Return a JSON array of test cases. No markdown, no explanation\u2014just the JSON array.\n";
  return p;
}

// Trims, then drops a leading ```json, a leading ``` and a trailing ```.
std::string cleanReply(std::string_view reply) {
  std::string_view s = platform::trimSpace(reply);
  // The longer fence goes first: removing plain ``` first would leave "json" in front of the
  // array. For "```json\n[1]\n```" the steps leave "\n[1]\n```", then "\n[1]\n", and the last trim
  // gives "[1]".
  if (s.size() >= 7 && s.starts_with("```json")) s.remove_prefix(7);
  if (s.size() >= 3 && s.starts_with("```")) s.remove_prefix(3);
  if (s.size() >= 3 && s.ends_with("```")) s.remove_suffix(3);
  return std::string(platform::trimSpace(s));
}

// The reply as a JSON array of objects (null elements allowed; null is an
// empty array), or the decoder's error text.
Result<json> readCaseArray(const std::string& text) {
  const auto parsed = common::parseJsonLikeGo(text);
  // The failed parse gives no message of its own here, so the text is handed to syntaxError to
  // describe the problem.
  if (!parsed) return platform::fail(platform::json::syntaxError(text));
  if (parsed->is_null()) return json::array();
  if (!parsed->is_array()) {
    return platform::fail(std::string("json: cannot unmarshal ") + platform::json::typeName(*parsed) +
                          " into Go value of type []map[string]interface {}");
  }
  // One element of another type, such as a number, rejects the whole reply; objects with missing
  // fields pass and are sorted out one by one in caseFromModel.
  for (const json& item : *parsed) {
    if (!item.is_object() && !item.is_null()) {
      return platform::fail(std::string("json: cannot unmarshal ") + platform::json::typeName(item) +
                            " into Go value of type map[string]interface {}");
    }
  }
  return *parsed;
}

// A missing key and a value of another type both give an empty string, which caseFromModel treats
// as absent.
std::string textMember(const json& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One case from the model's object; none when it lacks a name or an action.
std::optional<TestCase> caseFromModel(const json& obj) {
  // Null elements allowed by readCaseArray end here and are dropped.
  if (!obj.is_object()) return std::nullopt;
  TestCase tc;
  tc.Name = textMember(obj, "name");
  tc.ActionName = textMember(obj, "action_name");
  if (tc.Name.empty() || tc.ActionName.empty()) return std::nullopt;
  // Parameters of any other type leave InputArgs unset, and the case is kept.
  if (const auto it = obj.find("input_args"); it != obj.end() && it->is_object()) {
    // The object test above is what makes dereferencing asMap() valid. The copy must happen within
    // this statement, because the temporary value is destroyed at its end.
    tc.InputArgs = *platform::json::fromJson(*it).asMap();
  }
  // Without this key the expectation stays null, so any successful result passes.
  if (const auto it = obj.find("expected_result"); it != obj.end()) tc.ExpectedResult = platform::json::fromJson(*it);
  // A string such as "true" does not count as a flag; the parameter check that follows applies
  // either way.
  if (const auto it = obj.find("is_dangerous"); it != obj.end() && it->is_boolean()) tc.IsDangerous = it->get<bool>();
  // The model's own flag is not trusted alone: its parameters are checked too.
  if (namesDangerousCommand(tc.InputArgs)) tc.IsDangerous = true;
  return tc;
}

// Declared ahead because mapsMatch and jsonMatches call each other for nested values.
bool jsonMatches(const json& actual, const json& expected);

// Subset match: actual {"a":1,"b":2} satisfies expected {"a":1}, but not the other way round.
bool mapsMatch(const json& actual, const json& expected) {
  // With fewer keys than expected, at least one must be missing, so the lookups can be spared.
  if (actual.size() < expected.size()) return false;
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    const auto found = actual.find(it.key());
    // The key must exist even when its expected value is null; null frees the value, not the
    // presence of the key.
    if (found == actual.end() || !jsonMatches(*found, it.value())) return false;
  }
  return true;
}

// Values as decoded from their encodings, so numbers compare by their text.
bool jsonMatches(const json& actual, const json& expected) {
  // Applies at every depth: expected [1,null] accepts [1,7], but not [1], because array lengths
  // must agree.
  if (expected.is_null()) return true;
  // Settles all equal values, scalars included. Containers that differ in text go on to the looser
  // member-by-member checks below.
  if (platform::json::dumpJson(actual) == platform::json::dumpJson(expected)) return true;
  if (actual.is_object() && expected.is_object()) return mapsMatch(actual, expected);
  if (actual.is_array() && expected.is_array()) {
    if (actual.size() != expected.size()) return false;
    for (std::size_t i = 0; i < actual.size(); ++i) {
      if (!jsonMatches(actual[i], expected[i])) return false;
    }
    return true;
  }
  // Reached by unequal scalars and by mixed kinds, such as the string "5" against the number 5.
  return false;
}

bool textNamesDanger(std::string_view text) {
  // The word boundaries let "rm -rf x" match but not "alarm" or "dropped". Harmless prose such as
  // "delete the draft" matches as well. Both patterns are static, so they are compiled once.
  static const RE2 kWords(R"((?i)\b(rm|delete|drop|truncate|shutdown|halt|kill|sudo|mkfs)\b)");
  // The last alternative has no \b because it starts and ends with a colon, which is not a word
  // character; \s* accepts it with or without spaces between its marks.
  static const RE2 kPhrases(R"((?i)\bchmod\s+777\b|\bdd\s+if=|:\(\)\s*\{\s*:\s*\|\s*:\s*&\s*\}\s*;\s*:)");
  // PartialMatch searches anywhere in the text; a full match would miss a command inside a longer
  // line.
  return RE2::PartialMatch(text, kWords) || RE2::PartialMatch(text, kPhrases);
}

// Walks lists and maps recursively until one text matches. Numbers, booleans and null never count.
bool valueNamesDanger(const Value& v) {
  if (const std::string* s = v.getString()) return textNamesDanger(*s);
  if (const Value::List* l = v.asList()) {
    for (const Value& item : *l) {
      if (valueNamesDanger(item)) return true;
    }
  }
  // Map values are examined, keys are not: {"mode":"drop"} matches, {"drop":"x"} does not.
  if (const Value::Map* m = v.asMap()) {
    for (const auto& [key, item] : *m) {
      if (valueNamesDanger(item)) return true;
    }
  }
  return false;
}

// Serves both the stored report row and the JSON answer; readResults expects these same key names.
// ordered_json keeps the keys in the order written.
ordered_json resultJson(const TestResult& r) {
  ordered_json j{{"name", r.Name},
                 {"action", r.Action},
                 {"status", r.Status},
                 {"actual", platform::json::toJson(r.Actual)},
                 {"expected", platform::json::toJson(r.Expected)}};
  if (!r.Error.empty()) j["error"] = r.Error;
  return j;
}

ordered_json resultsJson(const std::vector<TestResult>& results) {
  // Made an array explicitly so that no results give [] and not null.
  ordered_json list = ordered_json::array();
  for (const TestResult& r : results) list.push_back(resultJson(r));
  return list;
}

// Stored results read back; anything unreadable gives an empty list.
std::vector<TestResult> readResults(std::string_view text) {
  const auto parsed = common::parseJsonLikeGo(text);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<TestResult> out;
  for (const json& item : *parsed) {
    TestResult r;
    if (!item.is_null()) {
      // One bad element discards the results already read, so callers get the full list or an
      // empty one, not a part. A null element becomes a blank result.
      if (!item.is_object()) return {};
      namespace pj = platform::json;
      if (!pj::readField(item, "name", r.Name) || !pj::readField(item, "action", r.Action) ||
          !pj::readField(item, "status", r.Status) || !pj::readField(item, "actual", r.Actual) ||
          !pj::readField(item, "expected", r.Expected) || !pj::readField(item, "error", r.Error)) {
        return {};
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

// A stored JSON text back as a value; unreadable text is none.
std::optional<Value> storedValue(std::string_view text) {
  // The text "null" parses and gives a null value, which is different from none.
  const auto parsed = common::parseJsonLikeGo(text);
  if (!parsed) return std::nullopt;
  return platform::json::fromJson(*parsed);
}

// Reverses persistTestCase. Parameters stored as "null" are not a map, so they return as unset; an
// expectation that cannot be read stays null and accepts any successful result.
TestCase caseFromRow(const model::SkillTestCase& row) {
  TestCase tc{.Name = row.Name, .ActionName = row.ActionName, .IsDangerous = row.IsDangerous};
  if (const auto args = storedValue(row.InputArgs); args && args->asMap()) tc.InputArgs = *args->asMap();
  if (const auto expected = storedValue(row.ExpectedResult)) tc.ExpectedResult = *expected;
  return tc;
}

// Parameters that fail to encode give an empty text, so the case is still saved.
std::string encodedArgs(const std::optional<Params>& args) {
  return args ? common::encodeJson(Value(*args)).value_or(std::string()) : std::string("null");
}

// Writes the keys unmarshalTestCases reads, so an answer can be sent back as input. A default
// ordered_json is null, which stands for unset parameters.
ordered_json caseJson(const TestCase& tc) {
  return ordered_json{{"name", tc.Name},
                      {"action_name", tc.ActionName},
                      {"input_args", tc.InputArgs ? platform::json::toJson(Value(*tc.InputArgs)) : ordered_json()},
                      {"expected_result", platform::json::toJson(tc.ExpectedResult)},
                      {"is_dangerous", tc.IsDangerous}};
}

}  // namespace

// llm may be null: generation then fails with an error while running cases still works. The other
// three are used without a check and must be set.
SkillTester::SkillTester(std::shared_ptr<repository::SkillTestRepository> store,
                         std::shared_ptr<completion::LLMProvider> llm, std::shared_ptr<SkillSystem> skills,
                         std::shared_ptr<const platform::WallClock> clock)
    : store_(std::move(store)), llm_(std::move(llm)), skills_(std::move(skills)), clock_(std::move(clock)) {}

bool SkillTester::IsRegistered(const std::string& skillID) const { return skills_->Get(skillID) != nullptr; }

Result<std::vector<TestCase>> SkillTester::GenerateTestCases(const platform::Context& ctx,
                                                             const std::string& skillID) const {
  const auto skill = skills_->Get(skillID);
  if (!skill) return platform::fail(platform::errorf("skill %q not found", skillID));
  std::vector<TestCase> all;
  for (const SkillAction& action : skill->Actions) {
    // A failure on any action returns before the storing loop: if the third action fails, the
    // cases of the first two are dropped and nothing is written.
    auto cases = generateCasesForAction(ctx, *skill, action);
    if (!cases) return platform::fail(platform::errorf("generate cases for action %s: %w", action.Name, cases.error()));
    all.insert(all.end(), cases->begin(), cases->end());
  }
  // Each case is a separate write. A failure stops the loop, and the cases written before it are
  // not removed here.
  for (const TestCase& tc : all) {
    if (auto stored = persistTestCase(skillID, tc); !stored) {
      return platform::fail(platform::errorf("persist test case: %w", stored.error()));
    }
  }
  return all;
}

Result<std::vector<TestCase>> SkillTester::generateCasesForAction(const platform::Context& ctx, const Skill& skill,
                                                                  const SkillAction& action) const {
  if (!llm_) return platform::fail("llm complete: no language model configured");
  auto reply = llm_->Complete(ctx, casePrompt(skill, action));
  if (!reply) return platform::fail(platform::errorf("llm complete: %w", reply.error()));
  const std::string cleaned = cleanReply(*reply);
  auto objects = readCaseArray(cleaned);
  if (!objects) {
    const std::string raw = cleaned.size() > kRawReplyCut ? cleaned.substr(0, kRawReplyCut) + "..." : cleaned;
    return platform::fail(platform::errorf("parse llm response: %w (raw: %s)", objects.error(), raw));
  }
  std::vector<TestCase> cases;
  for (const json& obj : *objects) {
    // Unusable cases are left out without an error, so an action may yield fewer cases than asked
    // for, or none.
    if (auto tc = caseFromModel(obj)) cases.push_back(std::move(*tc));
  }
  return cases;
}

Result<void> SkillTester::persistTestCase(const std::string& skillID, const TestCase& tc) const {
  // Every call makes a new id, so generating twice for a skill adds rows and does not replace the
  // earlier ones.
  const model::SkillTestCase row{.ID = platform::newUUIDv4(),
                                 .SkillID = skillID,
                                 .Name = tc.Name,
                                 .ActionName = tc.ActionName,
                                 .InputArgs = encodedArgs(tc.InputArgs),
                                 .ExpectedResult = common::encodeJson(tc.ExpectedResult).value_or(std::string()),
                                 .IsDangerous = tc.IsDangerous,
                                 .CreatedAt = platform::rfc3339UTC(clock_->now())};
  // The background context keeps the write independent of the caller's context.
  return store_->CreateCase(platform::Context::Background(), row);
}

Result<TestReport> SkillTester::RunTests(const platform::Context& ctx, const std::string& skillID,
                                         const std::vector<TestCase>& cases) const {
  const auto skill = skills_->Get(skillID);
  if (!skill) return platform::fail(platform::errorf("skill %q not found", skillID));
  // The id is made before any case runs because it names the scratch folder as well as the stored
  // row.
  TestReport report{.ID = platform::newUUIDv4(),
                    .SkillID = skillID,
                    .Total = static_cast<int64_t>(cases.size()),
                    .GeneratedAt = platform::rfc3339UTC(clock_->now())};
  // Each run works in a scratch folder of its own, made first and kept
  // for a look afterwards; whatever the cases say, the tools stay in it.
  const std::filesystem::path scratch = skillTestRunDir(skills_->env(), skillID, report.ID);
  (void)platform::fs::makeDirs(scratch, 0755, 0755);  // a tool that writes makes it itself, or fails alone
  // Cases must be run with this context, not ctx, since it is the one that carries the scratch
  // folder.
  const platform::Context rooted = withCallRoot(ctx, scratch);
  std::set<std::string> passedActions;
  for (const TestCase& tc : cases) {
    // Each result raises exactly one of the three counters, so Passed, Failed and Skipped add up
    // to Total.
    TestResult r = runSingleTest(rooted, *skill, tc);
    if (r.Status == kTestPassed) {
      ++report.Passed;
      passedActions.insert(r.Action);
    } else if (r.Status == kTestFailed) {
      ++report.Failed;
    } else {
      ++report.Skipped;
    }
    // The move comes last because the status and action name are read from r above.
    report.Results.push_back(std::move(r));
  }
  // Guards the division; a skill without actions keeps coverage 0.
  if (!skill->Actions.empty()) {
    // The set counts an action once however many of its cases pass: with four actions and passes
    // for a, a and b, coverage is 2/4 = 0.5.
    report.Coverage = static_cast<double>(passedActions.size()) / static_cast<double>(skill->Actions.size());
  }
  if (auto stored = persistReport(report); !stored) {
    // By now the cases have run and may have had effects, so the finished report travels inside
    // the error for reportOf to fetch.
    return platform::fail(platform::Error::typed(report, "persist report: " + stored.error().message(), stored.error()));
  }
  return report;
}

// Failures of a single case end up in the returned result and not as an error, so one bad case
// does not stop the run.
TestResult SkillTester::runSingleTest(const platform::Context& ctx, const Skill& skill, const TestCase& tc) const {
  TestResult r{.Name = tc.Name, .Action = tc.ActionName};
  // Stays null for an unknown action name. Such a case is not refused here; unless the gate below
  // skips it, the name goes on to Execute.
  const SkillAction* action = nullptr;
  for (const SkillAction& a : skill.Actions) {
    if (a.Name == tc.ActionName) {
      action = &a;
      break;
    }
  }
  // The parameters are checked again because cases from callers or stored rows bring their flag as
  // it stands, without the check caseFromModel makes.
  if (tc.IsDangerous || namesDangerousCommand(tc.InputArgs) || (action && runsPrograms(action->Handler))) {
    r.Status = kTestSkipped;
    r.Error = "skipped: dangerous operation";
    return r;
  }
  // Set after the gate, so a skipped result shows null for both expected and actual.
  r.Expected = tc.ExpectedResult;
  auto actual = skills_->Execute(ctx, skill.ID, tc.ActionName, tc.InputArgs.value_or(Params{}));
  if (!actual) {
    r.Status = kTestFailed;
    r.Error = actual.error().message();
    return r;
  }
  r.Actual = *actual;
  if (compareResults(r.Actual, r.Expected)) {
    r.Status = kTestPassed;
  } else {
    r.Status = kTestFailed;
    r.Error = "output mismatch";
  }
  return r;
}

Result<void> SkillTester::persistReport(const TestReport& report) const {
  // The first ten characters of an RFC 3339 time are its date, YYYY-MM-DD. The clock is read again
  // here, so a run that crosses midnight UTC gets the day it was saved, not the day in
  // GeneratedAt.
  const std::string today = platform::rfc3339UTC(clock_->now()).substr(0, 10);
  const model::SkillTestReport row{.ID = report.ID,
                                   .SkillID = report.SkillID,
                                   .Total = report.Total,
                                   .Passed = report.Passed,
                                   .Failed = report.Failed,
                                   .Skipped = report.Skipped,
                                   .Coverage = report.Coverage,
                                   .Results = platform::json::dumpJson(resultsJson(report.Results)),
                                   .Category = "skill_test",
                                   .Date = today,
                                   .GeneratedAt = report.GeneratedAt};
  return store_->CreateReport(platform::Context::Background(), row);
}

Result<TestReport> SkillTester::RegressionCheck(const platform::Context& ctx, const std::string& skillID,
                                                const std::string& version) const {
  auto rows = store_->ListCases(ctx, skillID);
  if (!rows) return platform::fail(platform::errorf("load test cases: %w", rows.error()));
  // Returns before RunTests, so the skill is not looked up, no scratch folder is made and no
  // report is stored.
  if (rows->empty()) return TestReport{.SkillID = skillID, .GeneratedAt = platform::rfc3339UTC(clock_->now())};
  std::vector<TestCase> cases;
  cases.reserve(rows->size());
  for (const model::SkillTestCase& row : *rows) cases.push_back(caseFromRow(row));
  auto report = RunTests(ctx, skillID, cases);
  // Passed on unchanged, so a report carried by a storing error can still be fetched with
  // reportOf.
  if (!report) return report;
  if (!version.empty()) {
    (void)store_->SetReportVersion(ctx, report->ID, version);  // the run stands without its tag
  }
  return report;
}

Result<std::optional<TestReport>> SkillTester::GetTestReport(const std::string& skillID) const {
  auto row = store_->LatestReport(platform::Context::Background(), skillID);
  if (!row) return platform::fail(platform::errorf("query report: %w", row.error()));
  // No report yet is a success holding an empty optional; errors are kept for failed queries.
  if (!*row) return std::optional<TestReport>();
  const model::SkillTestReport& r = **row;
  // Counters come from their own columns, so they stay correct when the results text cannot be
  // read and Results is empty while Total is not.
  return std::optional<TestReport>(TestReport{.SkillID = r.SkillID,
                                              .Total = r.Total,
                                              .Passed = r.Passed,
                                              .Failed = r.Failed,
                                              .Skipped = r.Skipped,
                                              .Results = readResults(r.Results),
                                              .Coverage = r.Coverage,
                                              .GeneratedAt = r.GeneratedAt});
}

Result<std::vector<model::SkillTestCase>> SkillTester::GetStoredTestCases(const std::string& skillID) const {
  return store_->ListCases(platform::Context::Background(), skillID);
}

std::shared_ptr<SkillTester> NewSkillTester(std::shared_ptr<platform::orm::Db> db,
                                            std::shared_ptr<completion::LLMProvider> llm,
                                            std::shared_ptr<SkillSystem> skills,
                                            std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SkillTester>(repository::NewSkillTestRepository(std::move(db)), std::move(llm),
                                       std::move(skills), std::move(clock));
}

std::filesystem::path skillTestRunDir(const platform::Env& env, std::string_view skillID, std::string_view runID) {
  // One path element each, whatever the id holds.
  const auto element = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) {
      // Without this, an id of "a/b" would span two folders, and one starting with "/" would make
      // the path join drop everything to its left. It becomes "a_b" instead.
      if (c == '/' || c == '\\' || c == '\0') c = '_';
    }
    // "." and ".." would point at the same or the parent folder, and an empty id would name no
    // folder. Just the whole name is tested, so "..x" stays as it is.
    return out.empty() || out == "." || out == ".." ? std::string("_") : out;
  };
  // Skill ids "a/b" and "a_b" share a folder; the run id below it, a new UUID in RunTests, keeps
  // their runs apart.
  return defaultWorkspace(env) / "skill_tests" / element(skillID) / element(runID);
}

// The type asked for must be the one RunTests puts into Error::typed.
const TestReport* reportOf(const platform::Error& err) { return platform::as<TestReport>(err); }

bool compareResults(const Value& actual, const Value& expected) {
  if (expected.isNull()) return true;
  // Both sides go through the same encoder, so values of different numeric types can agree by
  // their text.
  const auto a = common::encodeJson(actual);
  const auto e = common::encodeJson(expected);
  // A value that cannot be encoded counts as a mismatch.
  if (!a || !e) return false;
  if (*a == *e) return true;
  // Parsing is done on the encoder's own output. Actual {"id":7,"ok":true} and expected
  // {"ok":true} differ as text, yet match here through mapsMatch.
  return jsonMatches(json::parse(*a), json::parse(*e));
}

bool namesDangerousCommand(const std::optional<Params>& inputArgs) {
  return inputArgs && valueNamesDanger(Value(*inputArgs));
}

std::string marshalTestReport(const TestReport& report) {
  // Results are nested as an array here, while persistReport stores the same array as text in one
  // column.
  const ordered_json j{{"id", report.ID},
                       {"skill_id", report.SkillID},
                       {"total", report.Total},
                       {"passed", report.Passed},
                       {"failed", report.Failed},
                       {"skipped", report.Skipped},
                       {"results", resultsJson(report.Results)},
                       {"coverage", report.Coverage},
                       {"generated_at", report.GeneratedAt}};
  return platform::json::dumpJson(j);
}

std::string marshalTestCases(const std::vector<TestCase>& cases) {
  // An explicit array, so that no cases are written as [].
  ordered_json list = ordered_json::array();
  for (const TestCase& tc : cases) list.push_back(caseJson(tc));
  return platform::json::dumpJson(list);
}

// Stricter than the reading of model replies: the first bad element or field fails the whole list.
// The danger flag is taken as sent, and runSingleTest checks the parameters before running.
Result<std::vector<TestCase>> unmarshalTestCases(std::string_view jsonArray) {
  const auto parsed = common::parseJsonLikeGo(jsonArray);
  if (!parsed) return platform::fail(platform::json::syntaxError(jsonArray));
  if (parsed->is_null()) return std::vector<TestCase>();
  if (!parsed->is_array()) {
    return platform::fail(std::string("json: cannot unmarshal ") + platform::json::typeName(*parsed) +
                          " into Go value of type []service.TestCase");
  }
  std::vector<TestCase> out;
  namespace pj = platform::json;
  for (const json& item : *parsed) {
    TestCase tc;
    // A null element is kept as a case with default fields.
    if (!item.is_null()) {
      if (!item.is_object()) {
        return platform::fail(std::string("json: cannot unmarshal ") + pj::typeName(item) +
                              " into Go value of type service.TestCase");
      }
      // All four fields are read before the loop looks at any outcome; with several bad fields,
      // the first in this order is reported.
      for (auto r : {pj::readField(item, "name", tc.Name), pj::readField(item, "action_name", tc.ActionName),
                     pj::readField(item, "expected_result", tc.ExpectedResult),
                     pj::readField(item, "is_dangerous", tc.IsDangerous)}) {
        if (!r) return platform::fail(r.error());
      }
      // An absent or null input_args leaves the parameters unset, while {} gives an empty set;
      // marshalTestCases keeps the two apart.
      if (const json* args = pj::findKey(item, "input_args"); args && !args->is_null()) {
        Params params;
        if (auto r = pj::readField(item, "input_args", params); !r) return platform::fail(r.error());
        tc.InputArgs = std::move(params);
      }
    }
    out.push_back(std::move(tc));
  }
  return out;
}

}  // namespace orbilune::service::skill
