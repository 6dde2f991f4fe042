#pragma once
// The execute step of a collaboration run: does the work of one task,
// first through the assigned agent's adapter and, when that is absent or
// fails, through a code executor of the layer's own. Each attempt runs
// under a time-out, failed attempts are retried after a growing wait, and
// the outcome comes back as an ExecutionResult. In autonomous mode, once
// switched on, the autonomous executor does the whole task instead.
//
// Every execution carries its run's sandbox directory, so runs that
// overlap never write into each other's folders. Locks: sandboxMu_ guards
// sandboxDir_, the default for executions that bring none; autonomousMu_
// guards the autonomous executor, which may be switched on mid-run.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "internal/agent/agent_registry.h"
#include "internal/agent/code_executor.h"
#include "internal/agent/local_adapter.h"
#include "internal/agent/skill_executor.h"
#include "internal/collaboration/run_records.h"
#include "internal/service/skill/autonomous_executor.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/env.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/task_group.h"

namespace orbilune::collaboration {

// Blocks for the wait before a retry; false when ctx ended first.
using BackoffWait = std::function<bool(const platform::Context& ctx, std::chrono::milliseconds wait)>;

struct ExecuteLayerOptions {
  std::shared_ptr<agent::AgentRegistry> registry;          // held, not used
  std::shared_ptr<agent::SkillExecutor> skillExecutor;     // held, not used
  std::shared_ptr<llm::LLMProvider> llm;                   // may be null
  // The default sandbox directory; empty: none (the code executor then
  // works in the default workspace).
  std::string sandboxDir;
  platform::Logger log;
  // May be null: tasks go straight to the code executor.
  std::shared_ptr<agent::AgentAdapter> adapter;
  // Default: waits on ctx for the whole span.
  BackoffWait wait;
  // The layer's own code executor; default: one built over sandboxDir, or
  // the default workspace when that is empty, whose tools start through
  // children (then required; its Env gives the default workspace).
  std::shared_ptr<agent::CodeExecutor> codeExecutor;
  service::skill::tools::ChildEnvironment children;
  // The pause between the autonomous executor's attempts; default: its own.
  service::skill::AttemptPause autonomousPause;
  // What durations are measured on (and the default code executor's).
  std::shared_ptr<const platform::SteadyClock> steady = platform::steadyClock();
};

// The wait before attempt n (from 1): 2^n s capped at 60 s, plus a tenth of
// that times (1 + n mod 3) / 3, in whole milliseconds.
std::chrono::milliseconds calculateBackoff(int attempt);

class ExecuteLayer {
 public:
  explicit ExecuteLayer(ExecuteLayerOptions options);
  // Waits for attempts that outlived their callers (their contexts end first).
  ~ExecuteLayer();
  ExecuteLayer(const ExecuteLayer&) = delete;
  ExecuteLayer& operator=(const ExecuteLayer&) = delete;

  // Never fails otherwise: every failure is a result with Success false.
  // runSandboxDir is the calling run's directory; empty: the layer's
  // default (SetSandboxDir), else the code executors' own. The task's
  // skill calls are rooted there on ctx, once, before any attempt.
  ExecutionResult ExecuteTask(const platform::Context& ctx, const Task& task,
                              const std::string& runSandboxDir = {});
  // Records the outcome: completed with its output, or failed with its error.
  static void UpdateTaskAfterExecution(Task& task, const ExecutionResult& result,
                                       const platform::WallClock& clock);
  // The default directory for executions that bring none, also handed to
  // the code executors and a local adapter. Empty changes nothing.
  void SetSandboxDir(const std::string& dir);
  std::string sandboxDir() const;
  // From now on every task goes to an autonomous executor built over these
  // (any may be null but the clock), the layer's provider and logger. Stays on.
  void EnableAutonomousMode(std::shared_ptr<service::skill::SkillSystem> skillSystem,
                            std::shared_ptr<const service::skill::SkillGenerator> skillGenerator,
                            std::shared_ptr<const service::skill::MarketInstaller> marketInstaller,
                            std::shared_ptr<const platform::WallClock> clock);
  bool autonomousMode() const;

 private:
  // workFolder: where the attempts' code is written; empty: the code
  // executor's own. The call root is already on ctx.
  ExecutionResult executeWithRetry(const platform::Context& ctx, const Task& task, const std::string& workFolder);
  ExecutionResult runAttempt(const platform::Context& ctx, const Task& task, const std::string& agentID,
                             const std::string& workFolder);
  ExecutionResult executeAutonomous(const platform::Context& ctx, const Task& task,
                                    const service::skill::AutonomousExecutor& executor) const;
  ExecutionResult doWork(const platform::Context& ctx, const Task& task, const std::string& agentID,
                         const std::string& workFolder) const;

  const std::shared_ptr<agent::AgentRegistry> registry_;
  const std::shared_ptr<agent::SkillExecutor> skillExecutor_;
  const std::shared_ptr<llm::LLMProvider> llm_;
  const platform::Logger log_;
  const std::shared_ptr<agent::AgentAdapter> adapter_;
  const BackoffWait wait_;
  const std::shared_ptr<const platform::SteadyClock> steady_;
  const std::shared_ptr<agent::CodeExecutor> codeExecutor_;
  const service::skill::AttemptPause autonomousPause_;

  mutable std::mutex sandboxMu_;  // guards sandboxDir_
  std::string sandboxDir_;

  mutable std::mutex autonomousMu_;  // guards autonomousExecutor_
  // Set once autonomous mode is on.
  std::shared_ptr<const service::skill::AutonomousExecutor> autonomousExecutor_;

  // Last: destroyed first, so no attempt outlives the members it reads.
  platform::TaskGroup attempts_;
};

// The logger gains layer = "execute"; adapter may be null; the layer's own
// code executor starts its tools through children.
std::shared_ptr<ExecuteLayer> NewExecuteLayerWithSandbox(std::shared_ptr<agent::AgentRegistry> registry,
                                                         std::shared_ptr<agent::SkillExecutor> skillExecutor,
                                                         std::shared_ptr<llm::LLMProvider> llm,
                                                         const std::string& sandboxDir, const platform::Logger& log,
                                                         service::skill::tools::ChildEnvironment children,
                                                         std::shared_ptr<agent::AgentAdapter> adapter = nullptr,
                                                         std::shared_ptr<const platform::SteadyClock> steady =
                                                             platform::steadyClock());

}  // namespace orbilune::collaboration
