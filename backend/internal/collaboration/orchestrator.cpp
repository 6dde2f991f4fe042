/*
 * Carries a collaboration run from the user's request to its report on a background task. Run
 * announces the request, spawns executeRun and returns the run's id at once. executeRun settles
 * the sandbox directory, has the think layer split the request into tasks, stores them, hands them
 * to runWaves and delivers the report to the room. The run's data sits in a RunState shared
 * through runs_: mu_ covers the map, the state's own mutex covers the run and its tasks, and both
 * are released before a broadcast, a layer call or a database write. A rejected plan and a thrown
 * exception reach the same closing step as a normal end.
 */
#include "internal/collaboration/orchestrator.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <utility>

#include "internal/agent/code_executor.h"
#include "internal/agent/workspace_dir.h"
#include "internal/collaboration/orchestrator_state.h"
#include "internal/collaboration/run_experience.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/text.h"

namespace orbilune::collaboration {

using platform::Context;

namespace {

// Row errors are the ordinary case for a task stored before; the run goes
// on from memory whatever the database says.
const Context& storeContext() {
  // One context shared by the row writes and separate from the run's, so cancelling a run does not
  // cancel the saving of its tasks.
  static const Context ctx = Context::Background();
  return ctx;
}

std::string joinIds(const IdList& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ", ";
    out += ids[i];
  }
  return out;
}

}  // namespace

// Rethrows the stored exception, since that is the way to get at its type, and copies the text out
// before the exception can go. The fault must not be null: std::rethrow_exception has undefined
// behaviour then.
std::string faultText(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown fault";
  }
}

std::string formatTaskListBrief(const std::vector<Task>& tasks) {
  std::string out;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const Task& t = tasks[i];
    std::string deps;
    // Dependencies is optional, so both an absent and an empty list leave deps empty. With the ids
    // t1 and t3 the line ends in " (依赖: t1, t3)".
    if (t.Dependencies && !t.Dependencies->empty()) deps = platform::sprintf(" (依赖: %s)", joinIds(*t.Dependencies));
    if (i > 0) out += "\n";
    out += platform::sprintf("%d. 【%s】%s%s", static_cast<int>(i + 1), t.Name, cutBytes(t.Description, 60), deps);
  }
  return out;
}

Task newTaskFromDef(const std::string& runID, const std::string& workflowID, const TaskDefinition& def,
                    TimePoint now) {
  Task t;
  t.ID = def.ID;
  t.RunID = runID;
  t.WorkflowID = workflowID;
  t.Name = def.Name;
  t.Description = def.Description;
  t.Dependencies = def.Dependencies;
  t.Status = std::string(kTaskPending);
  t.Priority = 5;
  t.RetryCount = 0;
  t.MaxRetries = 3;
  // An estimate of 0 counts as none given and becomes 300000 ms, five minutes; any other value is
  // taken as it is, so 45000 stays 45000.
  t.TimeoutMs = def.EstimatedDurationMs != 0 ? def.EstimatedDurationMs : 300000;
  t.CreatedAt = now;
  t.Definition = def;
  return t;
}

// Members are initialised in the order the class declares them, so log_ is ready when tasks_ is
// built from it. The layers are assigned in the body because each depends on what the config
// already brings.
Orchestrator::Orchestrator(OrchestratorConfig config)
    : registry_(config.registry),
      broadcaster_(config.broadcaster),
      log_(config.logger.with("component", "orchestrator")),
      expLibRepo_(config.expLibRepo),
      taskRepo_(config.taskRepo),
      artifactRepo_(config.artifactRepo),
      sandboxDir_(config.workspaceDir),
      clock_(platform::requireClock(config.clock, "Orchestrator")),
      env_(platform::requireEnv(config.env, "Orchestrator")),
      devTeamSvc_(config.devTeamSvc),
      tasks_(log_) {
  std::shared_ptr<agent::AgentAdapter> adapter = config.agentAdapter;
  // The adapter serves only an execute layer built below. When the config brings a finished layer,
  // nothing is built here and a configured adapter goes unused.
  if (!adapter && !config.executeLayer) {
    auto codeExec =
        agent::NewCodeExecutor(agent::getWorkspaceDir(*env_).string(), config.llm, config.logger,
                               agent::CodeExecutorOptions{.steady = env_->steady(), .children = config.children});
    adapter = agent::NewLocalAdapter(config.registry, std::move(codeExec), config.skillExecutor, config.logger,
                                     env_->steady());
    if (config.skillExecutor) log_.info().msg("skill executor attached to local adapter");
  }
  thinkLayer_ = config.thinkLayer;
  // Without a provider thinkLayer_ stays null, which executeRun turns into a failed plan. In the
  // same way dispatchLayer_ stays null without a registry, so code that uses either pointer has to
  // test it first.
  if (!thinkLayer_ && config.llm) thinkLayer_ = NewThinkLayer(config.llm, config.skillSearcher, config.logger);
  dispatchLayer_ = config.dispatchLayer;
  if (!dispatchLayer_ && config.registry) dispatchLayer_ = NewDispatchLayer(config.registry, config.logger, clock_);
  executeLayer_ = config.executeLayer;
  if (!executeLayer_) {
    executeLayer_ = NewExecuteLayerWithSandbox(config.registry, config.skillExecutor, config.llm, config.workspaceDir,
                                               config.logger, config.children, std::move(adapter), env_->steady());
  }
  verifyLayer_ = config.verifyLayer ? config.verifyLayer : NewVerifyLayer(config.llm, config.logger, config.children);
  reportLayer_ = config.reportLayer ? config.reportLayer : NewReportLayer(config.llm, config.logger, clock_);
}

// The background runs hold a bare this, so they must have ended before any member is destroyed.
Orchestrator::~Orchestrator() { tasks_.shutdown(); }

std::shared_ptr<Orchestrator> NewOrchestrator(OrchestratorConfig config) {
  return std::make_shared<Orchestrator>(std::move(config));
}

void Orchestrator::Shutdown() { tasks_.shutdown(); }

platform::Result<std::string> Orchestrator::Run(const Context&, const RunRequest& request) {
  const std::string runID = platform::newUUIDv4();
  log_.info()
      .str("run_id", runID)
      .str("room", request.SessionID)
      .i64("input_len", static_cast<int64_t>(request.UserInput.size()))
      .msg("collaboration run started");
  // Sent before the spawn, so the acknowledgement goes out ahead of the frames executeRun sends
  // from its own thread of work.
  broadcastToGroup(request.SessionID, runID, kRunSender,
                   CollabData{.Message = platform::sprintf("📋 收到任务，正在分析需求并规划执行步骤...\n\n> %s",
                                                           cutBytes(request.UserInput, 120))});
  // The run ends with its own work, or at shutdown; the caller's context
  // ends with the caller.
  const bool started = tasks_.spawn(
      [this, runID, request](const Context& ctx) { executeRun(ctx, runID, request); });
  if (!started) log_.warn().str("run_id", runID).msg("run not started: shutting down");
  // The id comes back before any plan exists: GetRun gives nullopt for it until buildRunFromDag
  // has stored the run, and keeps doing so when the plan fails or the run was not started.
  return runID;
}

std::optional<WorkflowRun> Orchestrator::GetRun(const std::string& runID) const {
  std::shared_ptr<RunState> state;
  {
    std::shared_lock lk(mu_);
    const auto it = runs_.find(runID);
    if (it == runs_.end()) return std::nullopt;
    // The shared pointer keeps the state alive after mu_ is released. Leaving this block before
    // locking state->mu keeps the rule that the two mutexes are not nested.
    state = it->second;
  }
  std::lock_guard lk(state->mu);
  return state->snapshotLocked();
}

std::string Orchestrator::agentDisplayName(const std::string& agentID) const {
  if (agentID.empty()) return "(未分配)";
  if (registry_) {
    if (auto a = registry_->GetAgent(agentID)) return a->Name;
  }
  return agentID;
}

std::string Orchestrator::resolveSandboxDir(const RunRequest& request, const std::string& runID) const {
  std::string dir = request.SandboxDir;
  if (dir.empty() && !request.TeamID.empty() && devTeamSvc_) dir = devTeamSvc_->GetTeamSandboxDir(request.TeamID);
  if (dir.empty()) dir = sandboxDir_;
  // With no directory from the request, the team or the configuration nothing is created. The
  // execute layer reads an empty directory as a call for its own default.
  if (dir.empty()) return dir;
  if (auto made = platform::fs::makeDirs(dir, 0755, 0755); !made) {
    // Tasks cannot make their folders in a directory that does not exist.
    const std::filesystem::path tmp = env_->tempDir();
    // The run's id in the path gives two overlapping runs separate directories even when both fall
    // back.
    const std::string fallback = (tmp / "orbilune_sandbox" / runID).string();
    log_.warn()
        .str("sandbox_dir", dir)
        .err(made.error())
        .msg(platform::sprintf("failed to create sandbox directory, using temporary directory %s", fallback));
    if (auto madeTmp = platform::fs::makeDirs(fallback, 0755, 0755); !madeTmp) {
      log_.warn().str("sandbox_dir", fallback).err(madeTmp.error()).msg("failed to create temporary sandbox directory");
    }
    // The fallback is returned whether or not it could be created; a second failure shows only in
    // the log, not in the result.
    return fallback;
  }
  log_.debug().str("sandbox_dir", dir).msg("sandbox directory ready");
  return dir;
}

void Orchestrator::broadcastToGroup(const std::string& room, const std::string& runID, std::string_view from,
                                    CollabData data) const {
  if (!broadcaster_) return;
  // Both frames carry this one time stamp, though each gets an id of its own.
  const std::string now = platform::rfc3339UTC(clock_->now());
  // The chat frame has to be built before the event, which moves data away. An empty Message skips
  // it and leaves the event alone.
  if (!data.Message.empty()) {
    (void)broadcaster_->BroadcastToRoom(room, encodeBroadcastMessage(BroadcastMessage{.ID = platform::newUUIDv4(),
                                                                                      .Room = room,
                                                                                      .From = std::string(from),
                                                                                      .Content = data.Message,
                                                                                      .Time = now}));
  }
  // Braced initialisers are evaluated from left to right, so Type is copied out of data before the
  // last one moves it.
  CollabEvent event{.ID = platform::newUUIDv4(),
                    .Type = data.Type,
                    .Room = room,
                    .RunID = runID,
                    .From = std::string(from),
                    .Timestamp = now,
                    .Data = std::move(data)};
  (void)broadcaster_->BroadcastToRoom(room, encodeCollabEvent(event));
}

void Orchestrator::deliverReport(const std::string& room, const RunReport& report) const {
  // broadcastToGroup makes the same test, but testing here first avoids formatting a report that
  // nobody receives.
  if (!broadcaster_) return;
  broadcastToGroup(room, report.RunID, kRunSender,
                   CollabData{.Type = "collab_report", .Message = ReportLayer::FormatReport(report), .Report = report});
}

// The fields every run record of a room's request starts with.
std::shared_ptr<RunState> Orchestrator::newRunState(const std::string& runID, const RunRequest& request,
                                                    const char* status) {
  // The caller is the sole owner of the new state, so its fields are filled without taking the
  // run's mutex.
  auto state = std::make_shared<RunState>();
  WorkflowRun& run = state->run;
  run.ID = runID;
  run.WorkflowID = runID;
  run.Trigger = "user_message";
  run.TriggerSource = request.SessionID;
  run.RootSessionID = request.SessionID;
  run.Status = status;
  return state;
}

std::shared_ptr<RunState> Orchestrator::newFailedRun(const std::string& runID, const RunRequest& request,
                                                     const platform::Error& err) const {
  // This run is not entered in runs_ and has no tasks. It exists so that the closing step of
  // executeRun can report a rejected plan like any other run.
  auto state = newRunState(runID, request, "failed");
  WorkflowRun& run = state->run;
  run.CreatedAt = clock_->now();
  run.Summary = platform::sprintf("ThinkLayer failed: %s", err.message());
  return state;
}

std::shared_ptr<RunState> Orchestrator::buildRunFromDag(const std::string& runID, const TaskDag& dag,
                                                        const RunRequest& request, const std::string& sandboxDir) {
  auto state = newRunState(runID, request, "running");
  WorkflowRun& run = state->run;
  run.Dag = dag;
  if (dag.GlobalContext) run.Context = *dag.GlobalContext;
  run.CreatedAt = clock_->now();
  run.SandboxDir = sandboxDir;
  for (const auto& def : dag.taskList()) {
    auto task = std::make_shared<Task>(newTaskFromDef(runID, runID, def, clock_->now()));
    // A later definition with the same id replaces the earlier one.
    run.Tasks[def.ID] = task;
    saveTaskToDB(*task);
  }
  {
    // Publishing comes last: until here no other thread can reach the state, which is why the loop
    // above needs no lock. From here on, access to the run goes through state->mu.
    std::unique_lock lk(mu_);
    runs_[runID] = state;
  }
  return state;
}

void Orchestrator::saveTaskToDB(const Task& task) const {
  if (!taskRepo_) return;
  repository::Task row = taskRow(task);
  // Create is tried on every save, so for a task stored before it is expected to fail, and Update
  // then does the write. An error from Update is dropped.
  if (auto created = taskRepo_->Create(storeContext(), row); !created) {
    log_.debug().err(created.error()).str("task_id", task.ID).msg("task create failed, trying update");
    (void)taskRepo_->Update(storeContext(), row);
  }
}

void Orchestrator::updateTaskStatus(RunState& state, Task& task, std::string_view status) const {
  Task copy;
  {
    std::lock_guard lk(state.mu);
    task.Status = std::string(status);
    copy = task;
    if (status == kTaskRunning) task.StartedAt = clock_->now();
    if (status == kTaskCompleted || status == kTaskFailed) task.CompletedAt = clock_->now();
  }
  // Uses the copy with the mutex released, so a slow database does not hold up others who need
  // this run's tasks.
  saveTaskToDB(copy);
}

RunReport Orchestrator::generateReport(RunState& state) const {
  WorkflowRun snapshot;
  {
    // The lock lasts only for the copy. The report layer then works on the snapshot, and changes
    // made meanwhile do not show in that report.
    std::lock_guard lk(state.mu);
    snapshot = state.snapshotLocked();
  }
  return reportLayer_->GenerateReport(snapshot);
}

void Orchestrator::executeRun(const Context& ctx, const std::string& runID, const RunRequest& request) {
  // Elapsed time is measured on the steady clock, which wall clock adjustments do not move;
  // CreatedAt and CompletedAt use the wall clock.
  const auto started = env_->steady()->now();
  const std::string& room = request.SessionID;
  log_.info()
      .str("run_id", runID)
      .str("userInput", request.UserInput)
      .str("sessionID", request.SessionID)
      .msg("executeRun started");
  // Kept on the run and handed to each of its executions, so runs that
  // overlap keep to their own directories.
  const std::string sandboxDir = resolveSandboxDir(request, runID);
  if (!sandboxDir.empty()) {
    log_.info().str("sandboxDir", sandboxDir).str("teamID", request.TeamID).msg("sandbox directory resolved");
  }

  std::shared_ptr<RunState> state;
  std::optional<RunReport> report;
  std::exception_ptr fault;
  try {
    broadcastToGroup(room, runID, kRunSender, CollabData{.Type = "collab_thinking", .Message = "🤔 正在拆解任务..."});
    // A missing think layer is turned into the same failed Result that Decompose would give, so
    // one branch below handles both.
    auto dag = thinkLayer_ ? thinkLayer_->Decompose(ctx, request.UserInput, request.AvailableAgents)
                           : platform::Result<TaskDag>(platform::fail("llm decompose: LLM provider not available"));
    if (!dag) {
      log_.error().err(dag.error()).str("run_id", runID).msg("think layer failed");
      broadcastToGroup(room, runID, kRunSender,
                       CollabData{.Message = platform::sprintf("❌ 任务分析失败：%v", dag.error())});
      state = newFailedRun(runID, request, dag.error());
    } else {
      state = buildRunFromDag(runID, *dag, request, sandboxDir);
      std::vector<Task> tasks;
      {
        // The tasks are copied under the lock, so the brief and the broadcast can use them after
        // it is released.
        std::lock_guard lk(state->mu);
        tasks = state->taskListLocked();
      }
      const std::string brief = formatTaskListBrief(tasks);
      // Counted before the broadcast moves tasks into its Tasks field; brief is made beforehand
      // for the same reason.
      const int count = static_cast<int>(tasks.size());
      broadcastToGroup(room, runID, kRunSender,
                       CollabData{.Type = "collab_think",
                                  .Message = platform::sprintf("✅ 任务已拆解为 %d 个步骤：\n%s", count, brief),
                                  .Tasks = std::move(tasks)});
      runWaves(ctx, room, *state);
      {
        // Must precede generateReport, whose snapshot takes over the status and the completion
        // time. "completed" here says that runWaves returned; how each task ended is in the task's
        // own status.
        std::lock_guard lk(state->mu);
        state->run.CompletedAt = clock_->now();
        state->run.Status = "completed";
      }
      report = generateReport(*state);
      const auto elapsed = env_->steady()->now() - started;
      log_.info()
          .str("run_id", runID)
          .str("status", report->Status)
          .i64("completed", report->Metrics.Completed)
          .i64("total", report->Metrics.TotalTasks)
          .str("elapsed", platform::formatDuration(elapsed))
          .msg("run complete");
    }
  } catch (...) {
    fault = std::current_exception();
  }

  // The closing step, on every way out.
  try {
    // If the exception came before a plan was turned into a run, state is null: the room gets the
    // failure text but no report.
    if (fault) {
      log_.error().str("run_id", runID).str("error", faultText(fault)).msg("run panicked");
      if (state) {
        std::lock_guard lk(state->mu);
        state->run.CompletedAt = clock_->now();
        state->run.Status = "failed";
      }
      broadcastToGroup(room, runID, kRunSender,
                       CollabData{.Message = platform::sprintf("❌ 任务执行遇到问题，请检查日志。run_id=%s", runID)});
    }
    // A normal run arrives with its report made. A rejected plan, or a throw during the waves,
    // arrives with a state but no report, so it is made here from the run marked failed. If
    // generateReport itself threw above, it gets a second try.
    if (!report && state) report = generateReport(*state);
    if (report) deliverReport(room, *report);
  } catch (...) {
    // An exception from the closing step stops here and is logged, so it does not leave the
    // background task.
    log_.error().str("run_id", runID).str("error", faultText(std::current_exception())).msg("run closing step failed");
  }
}

}  // namespace orbilune::collaboration
