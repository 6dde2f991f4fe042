#pragma once
// SkillTester: asks the language model for test cases of a registered
// skill's actions and stores them, runs cases through the skill registry
// and compares each result with the expected one, stores a report of every
// run, and re-runs the stored cases as a regression check. Keeps no state
// of its own; the cases of one run execute one after another.
//
// Generated cases are model-written parameters for real tools, so a case
// is skipped, never run, when the model flags it, when its parameters name
// a destructive command, or when its action's handler runs programs,
// commands or SQL (see runsPrograms in the .cpp).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/skill_test_case.h"
#include "internal/repository/skill_test_repository.h"
#include "internal/service/skill/dispatch_table.h"
#include "internal/service/completion/llm_provider.h"
#include "internal/service/skill/skill.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/env.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::service::skill {

class SkillSystem;

struct TestCase {
  std::string Name;
  std::string ActionName;
  // None: the case has no parameters (stored as "null").
  std::optional<Params> InputArgs;
  // Null: any result passes.
  platform::Value ExpectedResult;
  bool IsDangerous = false;
};

inline constexpr std::string_view kTestPassed = "passed";
inline constexpr std::string_view kTestFailed = "failed";
inline constexpr std::string_view kTestSkipped = "skipped";

struct TestResult {
  std::string Name;
  std::string Action;
  std::string Status;  // kTestPassed, kTestFailed or kTestSkipped
  platform::Value Actual;
  platform::Value Expected;
  std::string Error;  // left out of the JSON when empty
};

struct TestReport {
  std::string ID;  // empty for a report that was not stored
  std::string SkillID;
  int64_t Total = 0;
  int64_t Passed = 0;
  int64_t Failed = 0;
  int64_t Skipped = 0;
  std::vector<TestResult> Results;
  // Share of the skill's actions with at least one passed case.
  double Coverage = 0;
  std::string GeneratedAt;  // RFC 3339, UTC, whole seconds
};

class SkillTester {
 public:
  SkillTester(std::shared_ptr<repository::SkillTestRepository> store, std::shared_ptr<completion::LLMProvider> llm,
              std::shared_ptr<SkillSystem> skills,
              std::shared_ptr<const platform::WallClock> clock);

  // Whether the registry holds the skill now: what the test routes call
  // existing, whatever the stored rows say.
  bool IsRegistered(const std::string& skillID) const;
  // Two or three cases per action, asked of the model action by action;
  // all are stored once every action has its cases.
  platform::Result<std::vector<TestCase>> GenerateTestCases(const platform::Context& ctx,
                                                            const std::string& skillID) const;
  // Runs the cases in order and stores the report. Every case works in
  // skillTestRunDir(skillID, report id), made before the first case and
  // left in place. When only the storing fails, the error carries the
  // report: reportOf(error).
  platform::Result<TestReport> RunTests(const platform::Context& ctx, const std::string& skillID,
                                        const std::vector<TestCase>& cases) const;
  // Runs every stored case of the skill and tags the stored report with
  // version when it is not empty. Without stored cases: an unsaved report
  // without an id.
  platform::Result<TestReport> RegressionCheck(const platform::Context& ctx, const std::string& skillID,
                                               const std::string& version) const;
  // The newest stored report (without its id), or none.
  platform::Result<std::optional<TestReport>> GetTestReport(const std::string& skillID) const;
  // Every stored case of the skill, newest first.
  platform::Result<std::vector<model::SkillTestCase>> GetStoredTestCases(const std::string& skillID) const;

 private:
  platform::Result<std::vector<TestCase>> generateCasesForAction(const platform::Context& ctx,
                                                                 const Skill& skill,
                                                                 const SkillAction& action) const;
  platform::Result<void> persistTestCase(const std::string& skillID, const TestCase& tc) const;
  TestResult runSingleTest(const platform::Context& ctx, const Skill& skill, const TestCase& tc) const;
  platform::Result<void> persistReport(const TestReport& report) const;

  const std::shared_ptr<repository::SkillTestRepository> store_;
  const std::shared_ptr<completion::LLMProvider> llm_;
  const std::shared_ptr<SkillSystem> skills_;
  const std::shared_ptr<const platform::WallClock> clock_;
};

std::shared_ptr<SkillTester> NewSkillTester(std::shared_ptr<platform::orm::Db> db,
                                            std::shared_ptr<completion::LLMProvider> llm,
                                            std::shared_ptr<SkillSystem> skills,
                                            std::shared_ptr<const platform::WallClock> clock);

// <env's default workspace>/skill_tests/<skill id>/<run id>, each id made
// one path element: slashes and backslashes become "_", and so does an
// empty, "." or ".." id.
std::filesystem::path skillTestRunDir(const platform::Env& env, std::string_view skillID, std::string_view runID);

// The report a RunTests error carries when only the storing failed.
const TestReport* reportOf(const platform::Error& err);

// Whether the result matches the expected value: null expects nothing;
// equal JSON texts match (an int 5 matches 5.0); an object needs every
// expected key with a matching value (extra keys are fine); arrays match
// element by element at equal length.
bool compareResults(const platform::Value& actual, const platform::Value& expected);

// Whether a text value in the parameters, at any depth, names a
// destructive command (whole words, any case: "rm", "drop", "kill", ...;
// the phrases "chmod 777", "dd if=" and the shell fork bomb).
bool namesDangerousCommand(const std::optional<Params>& inputArgs);

// The JSON forms the test routes answer with (keys in field order).
std::string marshalTestReport(const TestReport& report);
std::string marshalTestCases(const std::vector<TestCase>& cases);
// Cases as a caller sends them: a JSON array of case objects, keys in any
// case; a value of the wrong type fails the read.
platform::Result<std::vector<TestCase>> unmarshalTestCases(std::string_view jsonArray);

}  // namespace orbilune::service::skill
