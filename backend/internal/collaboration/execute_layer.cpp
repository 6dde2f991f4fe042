/*
 * Runs one task of a collaboration run and turns the outcome into an ExecutionResult. ExecuteTask
 * fixes the work folder, puts it on the context and picks a road: the autonomous executor if one
 * was enabled, otherwise a retry loop. Each turn of that loop runs doWork under a time limit,
 * which tries the assigned agent through the adapter and falls back to the code executor. The
 * sandbox folder and the autonomous executor can be replaced while tasks run, so each has its own
 * mutex and is copied out under it. Failures travel as results with an Error text, and
 * UpdateTaskAfterExecution writes the final one into the task.
 */
#include "internal/collaboration/execute_layer.h"

#include <algorithm>
#include <cmath>

#include "internal/agent/workspace_dir.h"
#include "internal/service/skill/call_root.h"
#include "pkg/platform/format.h"
#include "pkg/platform/result_slot.h"

namespace orbilune::collaboration {

namespace {

using platform::Value;

// No items give an empty list, so the "files" key is present in the output even when nothing was
// created.
Value textList(const std::vector<std::string>& items) {
  Value::List list;
  for (const auto& s : items) list.emplace_back(s);
  return Value(std::move(list));
}

}  // namespace

// Doubles with the attempt number, caps at 60 s, then adds one to three thirds of a tenth, chosen
// by attempt % 3. Attempt 1 gives 2000 + 200 * 2 / 3 = 2133 ms, attempt 2 gives 4000 + 400 = 4400
// ms and attempt 3 gives 8266 ms. The extra comes after the cap, so attempt 8 waits 66000 ms. The
// same number always gives the same wait.
std::chrono::milliseconds calculateBackoff(int attempt) {
  const double base = attempt >= 6 ? 60000.0 : std::min(std::pow(2.0, attempt) * 1000.0, 60000.0);
  const double wait = base + base * 0.1 * static_cast<double>(1 + attempt % 3) / 3.0;
  return std::chrono::milliseconds(static_cast<std::int64_t>(wait));
}

namespace {
// The code executor of a layer handed none.
std::shared_ptr<agent::CodeExecutor> ownCodeExecutor(const std::string& sandboxDir,
                                                     std::shared_ptr<llm::LLMProvider> llm, const platform::Logger& log,
                                                     std::shared_ptr<const platform::SteadyClock> steady,
                                                     service::skill::tools::ChildEnvironment children) {
  children = service::skill::tools::requireChildren(std::move(children), "ExecuteLayer");
  // Read before children is moved into the options below; afterwards its environment could no
  // longer be asked for the default folder.
  const std::string dir = sandboxDir.empty() ? agent::getWorkspaceDir(children.env()).string() : sandboxDir;
  agent::CodeExecutorOptions options{.steady = std::move(steady), .children = std::move(children)};
  return agent::NewCodeExecutor(dir, std::move(llm), log, std::move(options));
}
}  // namespace

// Members are initialised in the order the class declares them, whatever the order here. The
// fallback code executor reads llm_, log_, steady_ and o.sandboxDir, so it has to be declared
// after those three members and before sandboxDir_, which moves the string away.
ExecuteLayer::ExecuteLayer(ExecuteLayerOptions o)
    : registry_(std::move(o.registry)),
      skillExecutor_(std::move(o.skillExecutor)),
      llm_(std::move(o.llm)),
      log_(std::move(o.log)),
      adapter_(std::move(o.adapter)),
      wait_(o.wait ? std::move(o.wait)
                   : BackoffWait([](const platform::Context& ctx, std::chrono::milliseconds d) {
                       // A BackoffWait returns true when the full wait has passed and false when
                       // the context ended first, hence the negation.
                       return !ctx.waitFor(d);
                     })),
      steady_(std::move(o.steady)),
      codeExecutor_(o.codeExecutor ? std::move(o.codeExecutor)
                                   : ownCodeExecutor(o.sandboxDir, llm_, log_, steady_, std::move(o.children))),
      autonomousPause_(std::move(o.autonomousPause)),
      sandboxDir_(std::move(o.sandboxDir)),
      attempts_(log_) {}

// Work started by runAttempt holds this pointer, so the attempts are shut down while the other
// members still exist.
ExecuteLayer::~ExecuteLayer() { attempts_.shutdown(); }

std::string ExecuteLayer::sandboxDir() const {
  std::lock_guard lock(sandboxMu_);
  return sandboxDir_;
}

void ExecuteLayer::SetSandboxDir(const std::string& dir) {
  // An empty folder is ignored, so a folder once set can be replaced but not cleared.
  if (dir.empty()) return;
  {
    // The lock covers the string alone and is released before the executor and the adapter are
    // called.
    std::lock_guard lock(sandboxMu_);
    sandboxDir_ = dir;
  }
  codeExecutor_->SetWorkspace(dir);
  // Only a LocalAdapter is told the folder here. With another kind of adapter, or none, the cast
  // gives null and the step is skipped.
  if (auto local = std::dynamic_pointer_cast<agent::LocalAdapter>(adapter_)) local->SetWorkspace(dir);
}

void ExecuteLayer::EnableAutonomousMode(std::shared_ptr<service::skill::SkillSystem> skillSystem,
                                        std::shared_ptr<const service::skill::SkillGenerator> skillGenerator,
                                        std::shared_ptr<const service::skill::MarketInstaller> marketInstaller,
                                        std::shared_ptr<const platform::WallClock> clock) {
  // Built before the lock is taken, so running tasks wait only for the pointer swap. Tasks that
  // start after the swap take the autonomous road; those already under way keep the road they
  // chose.
  auto executor = std::make_shared<const service::skill::AutonomousExecutor>(
      std::move(skillSystem), std::move(skillGenerator), std::move(marketInstaller), llm_, log_,
      service::skill::AutonomousExecutorOptions{.pause = autonomousPause_, .clock = std::move(clock)});
  {
    std::lock_guard lock(autonomousMu_);
    autonomousExecutor_ = std::move(executor);
  }
  log_.info().msg("autonomous mode enabled");
}

bool ExecuteLayer::autonomousMode() const {
  std::lock_guard lock(autonomousMu_);
  return autonomousExecutor_ != nullptr;
}

ExecutionResult ExecuteLayer::ExecuteTask(const platform::Context& ctx, const Task& task,
                                          const std::string& runSandboxDir) {
  std::shared_ptr<const service::skill::AutonomousExecutor> autonomous;
  {
    // The copied pointer keeps the executor alive for the whole task, even if EnableAutonomousMode
    // replaces it meanwhile.
    std::lock_guard lock(autonomousMu_);
    autonomous = autonomousExecutor_;
  }
  // Taken once, so a run that starts meanwhile cannot move this task's folder.
  const std::string dir = runSandboxDir.empty() ? sandboxDir() : runSandboxDir;
  // Every skill call of the task, on any road, works in that folder: the
  // root is set here once and travels on the context alone.
  const platform::Context rooted = service::skill::withCallRoot(ctx, dir.empty() ? codeExecutor_->workspaceDir() : dir);
  // The autonomous road gets the folder through the context alone. The retry road is also handed
  // dir, which may still be empty; doWork then lets the code executor use its own workspace.
  if (autonomous) return executeAutonomous(rooted, task, *autonomous);
  return executeWithRetry(rooted, task, dir);
}

// Makes a first attempt and up to limit retries, with a growing wait before each retry. A success
// returns that attempt's own result, so its duration leaves out earlier attempts and waits; a
// final failure reports the time of the whole loop.
ExecutionResult ExecuteLayer::executeWithRetry(const platform::Context& ctx, const Task& task,
                                               const std::string& workFolder) {
  const auto start = steady_->now();
  const std::string agentID = task.AssignedAgent.empty() ? "default" : task.AssignedAgent;
  // Zero means unset and becomes 3, which allows attempts 0 to 3, four in all. The final error
  // therefore says "all 4 retries failed".
  const int limit = task.MaxRetries == 0 ? 3 : task.MaxRetries;
  std::string lastError;
  std::string error;
  for (int attempt = 0;; ++attempt) {
    if (attempt > limit) {
      error = platform::sprintf("all %d retries failed: %v", limit + 1, lastError);
      break;
    }
    if (attempt > 0) {
      const auto backoff = calculateBackoff(attempt);
      log_.info()
          .str("task_id", task.ID)
          .i64("attempt", attempt)
          .str("backoff", platform::formatDuration(backoff))
          .msg("retrying task");
      // A context that ends during the wait stops the loop at once, and this text replaces the
      // last attempt's error.
      if (!wait_(ctx, backoff)) {
        error = "context cancelled";
        break;
      }
    }
    ExecutionResult result = runAttempt(ctx, task, agentID, workFolder);
    if (result.Success) return result;
    // Just the error text of a failed attempt is kept; its output is dropped with the result.
    lastError = result.Error;
    log_.warn().str("task_id", task.ID).i64("attempt", attempt + 1).str("error", lastError).msg("task attempt failed");
  }
  return ExecutionResult{.Success = false, .Error = std::move(error), .DurationMs = steady_->millisSince(start)};
}

// Runs doWork through attempts_ and waits at most the attempt's time limit. The work hands back a
// filled Result even when the task failed, so an empty one means that no answer came from doWork,
// and it becomes the timeout error below.
ExecutionResult ExecuteLayer::runAttempt(const platform::Context& ctx, const Task& task, const std::string& agentID,
                                         const std::string& workFolder) {
  const auto timeout = perAttemptTimeout(task);
  const auto start = steady_->now();
  // The work keeps its own copy of the task: a timed-out attempt may still
  // be running when the caller changes the task.
  auto result = platform::runWithTimeout<ExecutionResult>(
      attempts_, ctx, timeout, [this, task, agentID, workFolder](const platform::Context& attemptCtx) {
        return platform::Result<ExecutionResult>(doWork(attemptCtx, task, agentID, workFolder));
      });
  if (result) return std::move(*result);
  return ExecutionResult{.Success = false,
                         .Error = platform::sprintf("task timeout after %v", platform::formatDuration(timeout)),
                         .DurationMs = steady_->millisSince(start)};
}

ExecutionResult ExecuteLayer::executeAutonomous(const platform::Context& ctx, const Task& task,
                                                const service::skill::AutonomousExecutor& executor) const {
  // One limit covers the whole call, including every recovery attempt the executor makes itself.
  // The retry loop of executeWithRetry is not used on this road.
  auto [attemptCtx, cancel] = platform::WithTimeout(ctx, perAttemptTimeout(task));
  service::skill::AutonomousResult r = executor.ExecuteTask(attemptCtx, task.Name, task.Definition.Description);
  cancel();
  // These keys are sent on success and failure alike. Success adds the output, the files and the
  // number of recorded attempts; failure adds the log of those attempts instead.
  Value::Map out{{"task_id", Value(task.ID)},
                 {"workspace", Value(task.Name)},
                 {"name", Value(task.Name)},
                 {"total_attempts", Value(r.TotalAttempts)},
                 {"autonomous_mode", Value(true)}};
  if (r.Success) {
    out.emplace("output", Value(r.Output));
    out.emplace("files", textList(r.FilesCreated));
    out.emplace("recovery_attempts", Value(r.Attempts.size()));
    return ExecutionResult{.Success = true, .Output = Value(std::move(out)), .DurationMs = r.DurationMs};
  }
  Value::List log;
  for (const service::skill::AutonomousAttempt& a : r.Attempts) {
    Value::Map entry{{"attempt_number", Value(a.AttemptNumber)},
                     {"duration_ms", Value(a.DurationMs)},
                     {"recovery_action", Value(a.RecoveryAction)},
                     {"recovery_success", Value(a.RecoverySuccess)}};
    // The key is left out for an attempt without a message, so a reader must not expect it in each
    // entry.
    if (!a.ErrorMessage.empty()) entry.emplace("error_message", Value(a.ErrorMessage));
    // Only an analysed failure carries an analysis; a default one is none.
    if (!(a.ErrorAnalysis == service::skill::ErrorAnalysisResult{})) {
      entry.emplace("error_analysis", Value(Value::Map{{"category", Value(a.ErrorAnalysis.Category)},
                                                       {"suggested_action", Value(a.ErrorAnalysis.SuggestedAction)},
                                                       {"recoverable", Value(a.ErrorAnalysis.Recoverable)}}));
    }
    log.emplace_back(std::move(entry));
  }
  out.emplace("recovery_log", Value(std::move(log)));
  return ExecutionResult{.Success = false, .Output = Value(std::move(out)), .Error = r.Error, .DurationMs = r.DurationMs};
}

// Does one attempt on the calling thread, without retrying. An assigned agent goes first if there
// is an adapter, and the code executor takes over when that fails. Output keys tell the roads
// apart: "dispatched" marks an agent's answer, "executed" the code executor's.
ExecutionResult ExecuteLayer::doWork(const platform::Context& ctx, const Task& task, const std::string& agentID,
                                     const std::string& workFolder) const {
  const auto start = steady_->now();
  const std::string& description = task.Definition.Description;
  // Reported in the output, so a reader can tell a task that went straight to the code executor
  // from one whose agent failed first.
  bool fallback = false;
  if (!task.AssignedAgent.empty() && adapter_) {
    log_.info()
        .str("task_id", task.ID)
        .str("assigned_agent", task.AssignedAgent)
        .str("agent_id", agentID)
        .msg("dispatching to assigned agent via AgentAdapter");
    auto r = adapter_->ExecuteTask(ctx, task.AssignedAgent, task.Name, description, perAttemptTimeout(task, true),
                                   workFolder);
    // Two kinds of failure lead to the fallback: the call itself failing, and an answer that
    // carries an Error text.
    if (!r) {
      log_.warn()
          .str("task_id", task.ID)
          .str("assigned_agent", task.AssignedAgent)
          .str("dispatch_error", r.error().message())
          .msg("agent dispatch call failed, falling back to CodeExecutor");
    } else if (r->Error.empty()) {
      // An empty Error ends the attempt here, with the agent's own Success flag passed on and no
      // fallback.
      return ExecutionResult{.Success = r->Success,
                             .Output = Value(Value::Map{{"task_id", Value(task.ID)},
                                                        {"workspace", Value(task.Name)},
                                                        {"name", Value(task.Name)},
                                                        {"agent_id", Value(task.AssignedAgent)},
                                                        {"files", textList(r->FilesCreated)},
                                                        {"agent_output", Value(r->Output)},
                                                        {"dispatched", Value(true)}}),
                             .DurationMs = steady_->millisSince(start)};
    } else {
      log_.warn()
          .str("task_id", task.ID)
          .str("assigned_agent", task.AssignedAgent)
          .str("error", r->Error)
          .msg("agent dispatch failed, falling back to CodeExecutor");
    }
    fallback = true;
  }
  if (!codeExecutor_) {
    return ExecutionResult{.Error = platform::sprintf("codeExecutor not initialized for task '%s'", task.Name)};
  }
  // A given folder is passed with the call instead of being set on the shared executor, so tasks
  // of different runs can each work in their own.
  agent::CodeExecutionResult code = workFolder.empty()
                                        ? codeExecutor_->ExecuteTask(ctx, task.Name, description)
                                        : codeExecutor_->ExecuteTaskIn(ctx, workFolder, task.Name, description);
  if (!code.Success) {
    return ExecutionResult{.Success = false,
                           .Output = Value(Value::Map{{"files", textList(code.FilesCreated)}}),
                           .Error = code.Error,
                           .DurationMs = steady_->millisSince(start)};
  }
  // A failed build step (code.Error) is not a failed task.
  return ExecutionResult{.Success = true,
                         .Output = Value(Value::Map{{"task_id", Value(task.ID)},
                                                    {"workspace", Value(task.Name)},
                                                    {"name", Value(task.Name)},
                                                    {"agent_id", Value(agentID)},
                                                    {"files", textList(code.FilesCreated)},
                                                    {"output", Value(code.Output)},
                                                    {"executed", Value(true)},
                                                    {"fallback", Value(fallback)}}),
                         .DurationMs = steady_->millisSince(start)};
}

// Closes the task's record: the end time is set either way, while success writes only Output and
// failure only Error. The other field keeps what it held, so a failed result's Output does not
// reach the task.
void ExecuteLayer::UpdateTaskAfterExecution(Task& task, const ExecutionResult& result,
                                            const platform::WallClock& clock) {
  task.CompletedAt = clock.now();
  if (result.Success) {
    task.Status = std::string(kTaskCompleted);
    task.Output = result.Output;
  } else {
    task.Status = std::string(kTaskFailed);
    task.Error = result.Error;
  }
}

std::shared_ptr<ExecuteLayer> NewExecuteLayerWithSandbox(std::shared_ptr<agent::AgentRegistry> registry,
                                                         std::shared_ptr<agent::SkillExecutor> skillExecutor,
                                                         std::shared_ptr<llm::LLMProvider> llm,
                                                         const std::string& sandboxDir, const platform::Logger& log,
                                                         service::skill::tools::ChildEnvironment children,
                                                         std::shared_ptr<agent::AgentAdapter> adapter,
                                                         std::shared_ptr<const platform::SteadyClock> steady) {
  // Hands over neither a code executor nor a wait, which leaves both to the constructor: it builds
  // an executor from the sandbox folder and children, and waits on the context between retries.
  return std::make_shared<ExecuteLayer>(ExecuteLayerOptions{.registry = std::move(registry),
                                                            .skillExecutor = std::move(skillExecutor),
                                                            .llm = std::move(llm),
                                                            .sandboxDir = sandboxDir,
                                                            .log = log.with("layer", "execute"),
                                                            .adapter = std::move(adapter),
                                                            .children = std::move(children),
                                                            .steady = std::move(steady)});
}

}  // namespace orbilune::collaboration
