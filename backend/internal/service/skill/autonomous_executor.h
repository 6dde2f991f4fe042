#pragma once
// Carries out one task without a human in the loop: through a registered
// skill that fits it, else by having the model write code for it. A failed
// attempt is analysed (by the model, else by a fixed table), a recovery is
// applied, and the task is tried again, up to five attempts.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/llm/provider.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"

namespace orbilune::service::skill {

class SkillSystem;
class SkillGenerator;
class MarketInstaller;

// Every model request of the executor names this model, whatever is configured.
inline constexpr const char* kAutonomousModel = "MiniMax-M2.7";
inline constexpr int kMaxSelfHealingAttempts = 5;
inline constexpr int kMaxSkillBuildAttempts = 2;

struct ExecutionOutput {
  bool Success = false;
  std::string Output;
  std::vector<std::string> FilesCreated;
  std::string Error;
};

// Also the JSON the model is asked for (root_cause, category, recoverable,
// suggested_action, skill_query).
struct ErrorAnalysisResult {
  std::string RootCause;
  std::string Category;  // missing_skill, code_error, env_error, timeout, unknown
  bool Recoverable = false;
  std::string SuggestedAction;  // install_skill, retry, fix_code, decompose, abort
  std::string SkillQuery;

  bool operator==(const ErrorAnalysisResult&) const = default;
};

// The model's code JSON (language, files, explanation, Output).
struct CodeGenerationResult {
  std::string Language;
  std::map<std::string, std::string> Files;
  std::string Explanation;
  std::string Output;
};

struct AutonomousAttempt {
  int AttemptNumber = 0;
  std::chrono::system_clock::time_point StartTime;
  int64_t DurationMs = 0;  // the attempt alone, not its analysis or recovery
  std::optional<service::skill::ExecutionOutput> ExecutionOutput;
  std::optional<platform::Error> Error;  // when it failed without an output
  std::string ErrorMessage;
  ErrorAnalysisResult ErrorAnalysis;
  std::string RecoveryAction;
  std::string RecoveryDescription;
  bool RecoverySuccess = false;
};

struct AutonomousResult {
  std::string TaskName;
  bool Success = false;
  std::string Output;
  std::vector<std::string> FilesCreated;
  std::string Error;  // "context cancelled", "failed after %d attempts", or empty
  std::vector<AutonomousAttempt> Attempts;
  int64_t DurationMs = 0;
  int TotalAttempts = 0;  // the successful attempt's number, 5 after a failure, 0 after a cancellation
  std::chrono::system_clock::time_point StartTime;
};

struct RecoveryChoice {
  std::string Action;
  std::string Description;

  bool operator==(const RecoveryChoice&) const = default;
};

// Blocks for the pause between attempts; true when ctx ended first.
using AttemptPause = std::function<bool(const platform::Context& ctx, std::chrono::milliseconds pause)>;

struct AutonomousExecutorOptions {
  // Default: waits on ctx for the whole pause.
  AttemptPause pause;
  std::shared_ptr<const platform::WallClock> clock;
};

class AutonomousExecutor {
 public:
  // Any peer may be absent. The logger gains component = autonomous_executor.
  AutonomousExecutor(std::shared_ptr<SkillSystem> skillSystem, std::shared_ptr<const SkillGenerator> skillGenerator,
                     std::shared_ptr<const MarketInstaller> skillInstaller, std::shared_ptr<llm::LLMProvider> llm,
                     const platform::Logger& logger, AutonomousExecutorOptions options = {});

  // Never fails: every failure is part of the result. ctx bounds every
  // model request, every skill call and every pause.
  AutonomousResult ExecuteTask(const platform::Context& ctx, const std::string& taskName,
                               const std::string& taskDescription) const;

  ErrorAnalysisResult analyzeError(const platform::Context& ctx, const std::string& taskDescription,
                                   const std::string& failure) const;
  // The sub-tasks the model proposes; none on any failure.
  std::vector<std::string> decomposeTask(const platform::Context& ctx, const std::string& taskDescription) const;

  int maxSelfHealingAttempts() const { return maxSelfHealingAttempts_; }
  int maxSkillBuildAttempts() const { return maxSkillBuildAttempts_; }

 private:
  struct AttemptOutcome {
    std::optional<service::skill::ExecutionOutput> output;
    std::optional<platform::Error> error;
  };

  AttemptOutcome executeAttempt(const platform::Context& ctx, const std::string& name,
                                const std::string& description) const;
  service::skill::ExecutionOutput executeWithSkill(const platform::Context& ctx, const std::string& skillName,
                                            const std::string& description) const;
  service::skill::ExecutionOutput generateAndExecuteCode(const platform::Context& ctx, const std::string& name,
                                                  const std::string& description) const;
  platform::Result<CodeGenerationResult> generateCode(const platform::Context& ctx, const std::string& name,
                                                      const std::string& description) const;
  platform::Result<ErrorAnalysisResult> llmAnalyzeError(const platform::Context& ctx,
                                                        const std::string& taskDescription,
                                                        const std::string& failure) const;
  bool applyRecovery(const platform::Context& ctx, const std::string& action, const std::string& description,
                     const ErrorAnalysisResult& analysis) const;
  bool tryBuildSkill(const platform::Context& ctx, const std::string& skillName,
                     const std::string& description) const;
  platform::Result<std::string> ask(const platform::Context& ctx, std::string prompt, double temperature,
                                    int64_t maxTokens) const;
  int64_t elapsedMs(std::chrono::steady_clock::time_point since) const;

  const std::shared_ptr<SkillSystem> skillSystem_;
  const std::shared_ptr<const SkillGenerator> skillGenerator_;
  const std::shared_ptr<const MarketInstaller> skillInstaller_;
  const std::shared_ptr<llm::LLMProvider> llm_;
  const platform::Logger logger_;
  const int maxSelfHealingAttempts_ = kMaxSelfHealingAttempts;
  const int maxSkillBuildAttempts_ = kMaxSkillBuildAttempts;  // consulted by no step
  const AutonomousExecutorOptions options_;
};

std::shared_ptr<AutonomousExecutor> NewAutonomousExecutor(std::shared_ptr<SkillSystem> skillSystem,
                                                          std::shared_ptr<const SkillGenerator> skillGenerator,
                                                          std::shared_ptr<const MarketInstaller> skillInstaller,
                                                          std::shared_ptr<llm::LLMProvider> llm,
                                                          const platform::Logger& logger);

// The fixed table the analysis falls back to, on the failure text as it came.
ErrorAnalysisResult heuristicAnalysis(std::string_view failure);
// The command a shell did not find, or the module an import did not; "" when none.
std::string extractMissingTool(std::string_view failure);
// The recovery for a suggested action at attempt index i (0 for the first).
RecoveryChoice determineRecoveryAction(const ErrorAnalysisResult& analysis, int attemptIndex);
// The text from the first "{" to the last "}", else from the first "[" to
// the last "]", of the trimmed reply; none when neither pair is there.
std::optional<std::string> extractJSONFromLLMResponse(std::string_view reply);
// Whether a skill's triggers or description fit a task description,
// without regard to case.
bool skillMatchesTask(const std::vector<std::string>& triggers, std::string_view skillDescription,
                      std::string_view taskDescription);

}  // namespace orbilune::service::skill
