#pragma once
// The verify step of a collaboration run: judges an executed task by the
// strategy its plan names (an output check, a test command, a model's
// judgement or a manual review) and records the verdict on the task.
// Missing means (no command, an unknown command, no provider, a provider
// error) pass rather than block. The layer keeps no state between calls.

#include <memory>
#include <string>
#include <string_view>

#include "internal/collaboration/run_records.h"
#include "internal/service/skill/tools/child_environment.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/context.h"
#include "pkg/platform/logger.h"

namespace orbilune::collaboration {

inline constexpr std::string_view kJudgeModel = "default";
inline constexpr int kJudgeMaxTokens = 512;

class VerifyLayer {
 public:
  // llm may be null. Test commands run under workspaceDir (the default
  // workspace, not a run's sandbox), started through children (required).
  VerifyLayer(std::shared_ptr<llm::LLMProvider> llm, platform::Logger log, std::string workspaceDir,
              service::skill::tools::ChildEnvironment children);

  // Stores the verdict as the task's VerificationResult and, for a task
  // still "running", sets "verified" (pass) or "failed". The caller owns
  // the task for the call.
  VerifyResult Verify(const platform::Context& ctx, Task& task) const;

  const std::string& workspaceDir() const { return workspaceDir_; }

 private:
  VerifyResult verifyOutput(const Task& task) const;
  VerifyResult verifyTestRun(const platform::Context& ctx, const Task& task) const;
  VerifyResult verifyLLMJudge(const platform::Context& ctx, const Task& task) const;

  const std::shared_ptr<llm::LLMProvider> llm_;
  const platform::Logger log_;
  const std::string workspaceDir_;
  const service::skill::tools::ChildEnvironment children_;
};

// The logger gains layer = "verify"; test runs use the default workspace
// of the code executors, as children's Env gives it.
std::shared_ptr<VerifyLayer> NewVerifyLayer(std::shared_ptr<llm::LLMProvider> llm, const platform::Logger& log,
                                            service::skill::tools::ChildEnvironment children);

// "contains:x" and "not_contains:x" test for x as given; any other
// criteria hold for text that is not blank.
bool evaluateCriteria(std::string_view output, std::string_view criteria);

// Characters that cannot stand in a folder name become "_", then white
// space is trimmed; "." and ".." become "_" so the folder stays inside.
std::string sanitizeTaskName(std::string_view name);

// The shell's output says it does not know the command.
bool commandUnknown(std::string_view output);

}  // namespace orbilune::collaboration
