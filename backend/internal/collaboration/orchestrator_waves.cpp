// The waves of a run: root dispatch, one worker per ready task, each
// task's turn of execution, verification and its verdict, and the merge of
// a re-plan into the running table.

#include <exception>
#include <latch>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "internal/collaboration/orchestrator.h"
#include "internal/collaboration/orchestrator_state.h"
#include "internal/collaboration/run_artifacts.h"
#include "internal/collaboration/run_experience.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"

namespace orbilune::collaboration {

using platform::Context;

// The caller must hold mu. Copying the run copies its shared task pointers, so the loop then swaps
// each pointer for one to a fresh Task; without that, a worker changing the live table would also
// change the snapshot.
WorkflowRun RunState::snapshotLocked() const {
  WorkflowRun copy = run;
  for (auto& [id, task] : copy.Tasks) {
    if (task) task = std::make_shared<Task>(*task);
  }
  return copy;
}

// Needs mu held by the caller, like snapshotLocked(). Null entries are skipped, so the list can be
// shorter than the table.
std::vector<Task> RunState::taskListLocked() const {
  std::vector<Task> out;
  out.reserve(run.Tasks.size());
  for (const auto& [id, task] : run.Tasks) {
    if (task) out.push_back(*task);
  }
  return out;
}

// Run "r1" and task "t2" give "r1:t2", so "t2" of run "r2" gets a row of its own.
std::string taskRowID(const Task& task) { return task.RunID + ":" + task.ID; }

// Input and Output are stored as JSON text. The task's WorkflowID goes into ProjectID, and the
// row's ID is the combined key, not the bare task id.
repository::Task taskRow(const Task& task) {
  repository::Task row;
  row.ID = taskRowID(task);
  row.ProjectID = task.WorkflowID;
  row.Type = "collaboration";
  row.Status = task.Status;
  row.Priority = task.Priority;
  row.Payload = platform::json::dumpJson(platform::json::toJson(platform::Value(task.Input)));
  // From here on a field is set only when the task has something to say, so an unassigned or
  // error-free task leaves the row's default in place instead of an empty text.
  if (!task.AssignedAgent.empty()) row.AssigneeID = task.AssignedAgent;
  if (!task.Error.empty()) row.Error = task.Error;
  if (!task.Output.isNull()) row.Result = platform::json::dumpJson(platform::json::toJson(task.Output));
  if (!task.ExecutionWorkspace.empty()) row.OutputAddress = task.ExecutionWorkspace;
  return row;
}

namespace {

// The statuses that let the wave loop end. Only verified also unblocks dependents; a failed or
// cancelled task counts as done but holds back whatever waits on it.
bool finished(std::string_view status) {
  return status == kTaskVerified || status == kTaskFailed || status == kTaskCancelled;
}

// An absent list and an empty one both make a task a root.
bool hasDependencies(const Task& task) { return task.Dependencies && !task.Dependencies->empty(); }

// Every dependency names a task of the table that passed; an unknown id blocks.
bool dependenciesVerified(const WorkflowRun& run, const Task& task) {
  if (!task.Dependencies) return true;
  for (const auto& dep : *task.Dependencies) {
    const auto it = run.Tasks.find(dep);
    if (it == run.Tasks.end() || !it->second || it->second->Status != kTaskVerified) return false;
  }
  return true;
}

// Counts a worker out however its turn ends.
struct CountDown {
  std::latch& latch;
  ~CountDown() { latch.count_down(); }
};

}  // namespace

// The agent's load goes up once per dispatch and down once when the turn
// ends, whichever way it ends.
class Orchestrator::Reservation {
 public:
  Reservation(const DispatchLayer* dispatch, std::string agentID) : dispatch_(dispatch), agentID_(std::move(agentID)) {}
  ~Reservation() { release(); }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  // Runs its body once: a later call, or the destructor after an early release, finds released_
  // set and does nothing, so the load is not lowered twice. Copying is deleted for the same
  // reason. A null dispatcher leaves nothing to release.
  void release() {
    if (released_) return;
    released_ = true;
    if (dispatch_) dispatch_->ReleaseAgent(agentID_);
  }

 private:
  const DispatchLayer* const dispatch_;
  const std::string agentID_;
  bool released_ = false;
};

// The order matters: dispatchTasks gives the roots their agents, and executeAndVerifyParallel then
// marks those same roots ready without dispatching them again. The experience step starts after
// the waves have ended and is skipped when there is no repository for it.
void Orchestrator::runWaves(const Context& ctx, const std::string& room, RunState& state) {
  dispatchTasks(ctx, room, state);
  executeAndVerifyParallel(ctx, room, state);
  if (!expLibRepo_) return;
  // Beside the report, which the run does not hold back for it; its tasks
  // no longer change.
  WorkflowRun finished;
  {
    // The background job may outlive the caller's RunState, so it gets a deep copy of the run and
    // its own copy of room, and no reference to state.
    std::lock_guard lk(state.mu);
    finished = state.snapshotLocked();
  }
  (void)tasks_.spawn([this, room, run = std::move(finished)](const Context&) {
    evolveExperience(*expLibRepo_, log_, room, run);
  });
}

// Picks an agent for one task and records the dispatch; returns the agent's id, or an empty string
// when there is no dispatcher, no such task or no agent to be had. It takes mu itself, so callers
// must not hold it.
std::string Orchestrator::dispatchOne(const Context& ctx, RunState& state, const std::string& taskID) const {
  if (!dispatchLayer_) return {};
  std::shared_ptr<Task> task;
  TaskDefinition def;
  {
    std::lock_guard lk(state.mu);
    const auto it = state.run.Tasks.find(taskID);
    if (it == state.run.Tasks.end() || !it->second) return {};
    task = it->second;
    def = task->Definition;
  }
  // Selection runs on the copied definition with mu free, so workers are not held up by it. The
  // shared pointer keeps the task alive until the lock is taken again.
  const std::string agentID = dispatchLayer_->SelectAgent(ctx, def);
  std::lock_guard lk(state.mu);
  if (agentID.empty()) {
    // A task sent back by a re-plan may still name the agent of its last
    // turn; without a reservation its next turn must not run on, or free,
    // that agent.
    task->AssignedAgent.clear();
    return {};
  }
  (void)dispatchLayer_->DispatchTask(ctx, *task, agentID);
  return agentID;
}

// Sends out the tasks that can start at once and tells the group about each one, with or without
// an agent. A root that got no agent keeps its pending status here and still joins the first wave.
void Orchestrator::dispatchTasks(const Context& ctx, const std::string& room, RunState& state) const {
  std::vector<std::string> roots;
  {
    // Ids are gathered first and dispatched after the lock is gone, because dispatchOne locks the
    // same non-recursive mutex.
    std::lock_guard lk(state.mu);
    for (const auto& [id, task] : state.run.Tasks) {
      if (task && task->Status == kTaskPending && !hasDependencies(*task)) roots.push_back(id);
    }
  }
  for (const auto& id : roots) {
    const std::string agentID = dispatchOne(ctx, state, id);
    Task snapshot;
    {
      std::lock_guard lk(state.mu);
      snapshot = *state.run.Tasks.at(id);
    }
    CollabData data{.Type = "collab_dispatch", .Task = snapshot};
    if (!agentID.empty()) {
      data.AgentID = agentID;
      data.Message = platform::sprintf("📢 任务【%s】分配给 **@%s**", snapshot.Name, agentDisplayName(agentID));
    } else {
      data.Message = platform::sprintf("📢 任务【%s】等待分配 Agent...", snapshot.Name);
    }
    broadcastToGroup(room, state.run.ID, kRunSender, std::move(data));
  }
}

// Runs the table in waves: every ready task gets a worker, the loop waits for all of them, then
// marks and dispatches what their results unblocked. With A, B after A and C after B, that makes
// three waves. It returns when all tasks are finished or when nothing can move any more.
void Orchestrator::executeAndVerifyParallel(const Context& ctx, const std::string& room, RunState& state) {
  // The ready table belongs to this loop alone; the table it marks is
  // walked under the run's lock, since workers merge re-plans into it.
  std::map<std::string, bool> ready;
  {
    std::lock_guard lk(state.mu);
    for (const auto& [id, task] : state.run.Tasks) {
      if (task && !hasDependencies(*task)) ready[id] = true;
    }
  }
  // Marks the pending tasks whose dependencies all passed; their ids.
  const auto markNewlyReady = [&](bool unmarkReadyPending) {
    std::vector<std::string> newly;
    std::lock_guard lk(state.mu);
    for (const auto& [id, task] : state.run.Tasks) {
      if (!task || task->Status != kTaskPending) continue;
      const auto it = ready.find(id);
      const bool marked = it != ready.end() && it->second;
      if (marked) {
        // A marked task that is pending after its wave was sent back by a re-plan, and its
        // reservation is already released. Clearing the mark keeps it out of the next wave, so
        // that a later call finds it unmarked, marks it again and has it dispatched afresh. For
        // example, if A is re-planned alone, this pass clears A, the next finds no wave, and the
        // fallback below marks and dispatches A.
        if (unmarkReadyPending) ready[id] = false;
      } else if (dependenciesVerified(state.run, *task)) {
        ready[id] = true;
        newly.push_back(id);
      }
    }
    return newly;
  };

  while (true) {
    std::vector<std::string> wave;
    {
      std::lock_guard lk(state.mu);
      for (const auto& [id, task] : state.run.Tasks) {
        const auto it = ready.find(id);
        if (!task || it == ready.end() || !it->second) continue;
        // Marks are not removed when a task finishes, so the status check is what keeps verified
        // and failed tasks from running again.
        if (task->Status == kTaskPending || task->Status == kTaskRunning) wave.push_back(id);
      }
    }

    if (!wave.empty()) {
      // One count per task of the wave. The turns hold references to this latch and to the loop's
      // arguments, so the wait below must come before the latch leaves scope.
      std::latch done(static_cast<std::ptrdiff_t>(wave.size()));
      for (const auto& id : wave) {
        const auto turn = [this, &ctx, &room, &state, &done, id] {
          const CountDown finished{done};
          executeAndVerifyOne(ctx, room, state, id);
        };
        // Shutting down, or no thread to be had: the turn runs here, so the
        // latch is always counted down before it goes.
        bool started = false;
        // spawn can refuse by returning false or fail with a system_error when no thread can be
        // made; both leave started false. A turn run here blocks the loop, so the remaining tasks
        // of the wave start only after it.
        try {
          started = tasks_.spawn([turn](const Context&) { turn(); });
        } catch (const std::system_error&) {
        }
        if (!started) turn();
      }
      done.wait();

      // No worker of this wave is running now, so the statuses read here are settled. A task that
      // gets no agent stays marked and runs in the next wave without one; only the announcement is
      // skipped.
      for (const auto& id : markNewlyReady(/*unmarkReadyPending=*/true)) {
        const std::string agentID = dispatchOne(ctx, state, id);
        if (agentID.empty()) continue;
        Task snapshot;
        {
          std::lock_guard lk(state.mu);
          snapshot = *state.run.Tasks.at(id);
        }
        broadcastToGroup(room, state.run.ID, kRunSender,
                         CollabData{.Type = "collab_dispatch",
                                    .Message = platform::sprintf("📢 前置完成，【%s】分配给 **@%s**", snapshot.Name,
                                                                 agentDisplayName(agentID)),
                                    .Task = snapshot,
                                    .AgentID = agentID});
      }
      continue;
    }

    {
      std::lock_guard lk(state.mu);
      bool allDone = true;
      // Null entries count as done, so they cannot keep the loop alive.
      for (const auto& [id, task] : state.run.Tasks) allDone = allDone && (!task || finished(task->Status));
      if (allDone) return;
    }
    // Reached when the wave was empty but some task is unfinished, mainly for tasks whose mark was
    // cleared after a re-plan. Those get a new agent here and the loop goes round once more.
    const auto newly = markNewlyReady(/*unmarkReadyPending=*/false);
    for (const auto& id : newly) (void)dispatchOne(ctx, state, id);
    if (!newly.empty()) continue;
    // Nothing is ready and nothing became ready, so another pass would find the same table. If A
    // failed and B depends on A, B stays pending and the run stops here instead of spinning.
    log_.warn()
        .str("run_id", state.run.ID)
        .i64("pending", static_cast<int64_t>(ready.size()))
        .msg("possible deadlock - no ready tasks and not all done");
    return;
  }
}

// One task's turn: execute, verify, then act on the verdict. Pass and failure end it, retry loops
// in place, and rethink merges new tasks for a later wave. Slow layer calls work on copies without
// the lock; mu is held only for short reads and writes of the table.
void Orchestrator::executeAndVerifyOne(const Context& ctx, const std::string& room, RunState& state,
                                       const std::string& taskID) {
  std::shared_ptr<Task> task;
  std::string agentID;
  std::string sandboxDir;
  {
    std::lock_guard lk(state.mu);
    const auto it = state.run.Tasks.find(taskID);
    if (it == state.run.Tasks.end() || !it->second) return;
    task = it->second;
    agentID = task->AssignedAgent;
    sandboxDir = state.run.SandboxDir;
  }
  const std::string runID = state.run.ID;
  // Declared outside the try, so the agent stays reserved across retries and is released only
  // after the catch block has done its work.
  Reservation reservation(dispatchLayer_.get(), agentID);
  const std::string display = agentDisplayName(agentID);
  // Takes mu, and send calls it for each message, so neither may be used while the lock is held:
  // the mutex is not recursive and the worker would block on itself.
  const auto snapshot = [&] {
    std::lock_guard lk(state.mu);
    return *task;
  };
  const auto send = [&](std::string_view from, std::string type, std::string message, std::string verdict = {}) {
    broadcastToGroup(room, runID, from,
                     CollabData{.Type = std::move(type), .Message = std::move(message), .Task = snapshot(),
                                .Verdict = std::move(verdict)});
  };
  const auto fail = [&](std::string error) {
    {
      std::lock_guard lk(state.mu);
      task->Error = std::move(error);
    }
    updateTaskStatus(state, *task, kTaskFailed);
  };

  try {
    // A "retry" verdict runs the turn again, with the same agent and reservation.
    while (true) {
      // Copied anew on each round, so a retry works with the raised count and the last
      // verification result.
      Task work = snapshot();
      send(display, "collab_execute",
           platform::sprintf("🔧 **@%s** 开始执行【%s】...\n> %s", display, work.Name, cutBytes(work.Description, 120)));
      const ExecutionResult result = executeLayer_->ExecuteTask(ctx, work, sandboxDir);
      {
        std::lock_guard lk(state.mu);
        ExecuteLayer::UpdateTaskAfterExecution(*task, result, *clock_);
        work = *task;
      }
      // A failed execution skips verification and is not retried here. The row is saved as
      // UpdateTaskAfterExecution left the task.
      if (!result.Success) {
        send(display, "collab_execute",
             platform::sprintf("⚠️ **@%s** 执行【%s】失败：%s", display, work.Name, cutBytes(result.Error, 100)),
             "failed");
        saveTaskToDB(snapshot());
        return;
      }
      send(display, "collab_execute", platform::sprintf("✅ **@%s** 完成【%s】", display, work.Name), "success");

      // The layer judges a copy: the table's task may be merged meanwhile.
      const VerifyResult verdict = verifyLayer_->Verify(ctx, work);
      {
        std::lock_guard lk(state.mu);
        task->VerificationResult = verdict;
      }

      // The status is set before the copy is taken, so the stored row, the artifact step and the
      // message all carry the verified task. This status is also what dependents wait for after
      // the wave.
      if (verdict.Result == kVerdictPass) {
        {
          std::lock_guard lk(state.mu);
          task->Status = std::string(kTaskVerified);
        }
        const Task passed = snapshot();
        saveTaskToDB(passed);
        registerArtifacts(room, state, passed);
        send(display, "collab_verify", platform::sprintf("✅ 【%s】验收通过", passed.Name), std::string(kVerdictPass));
        return;
      }

      if (verdict.Result == kVerdictRetry) {
        int retries = 0;
        {
          std::lock_guard lk(state.mu);
          // Starting from 0, the first and second retry verdicts give 1 and 2 and run the task
          // again; the third gives 3 and fails it, so it executes at most three times.
          retries = ++task->RetryCount;
        }
        if (retries >= 3) {
          fail(platform::sprintf("max retries exceeded: %s", verdict.Reason));
          send(display, "collab_verify", platform::sprintf("🔄 **@%s** 【%s】重试次数耗尽，标记失败", display, work.Name),
               "retry-exhausted");
          return;
        }
        {
          // The task is pending only between rounds of this worker. The wave loop looks for
          // pending tasks after every worker is done, so it does not pick this one up as well.
          std::lock_guard lk(state.mu);
          task->Status = std::string(kTaskPending);
        }
        send(display, "collab_verify",
             platform::sprintf("🔄 **@%s** 【%s】需重试：%s (第%d次)", display, work.Name, cutBytes(verdict.Reason, 80),
                               retries),
             std::string(kVerdictRetry));
        continue;
      }

      if (verdict.Result != kVerdictRethink) return;
      // Re-plans are bounded per task and per run, so a task that never
      // passes cannot re-plan forever.
      bool allowed = false;
      TaskDefinition def;
      int retries = 0;
      {
        std::lock_guard lk(state.mu);
        // A first re-plan creates the entry at zero. Both limits are checked and both counts
        // raised under one lock; otherwise two workers could each take the run's last re-plan.
        int& mine = state.taskReplans[taskID];
        allowed = mine < kMaxReplansPerTask && state.replans < kMaxReplansPerRun;
        if (allowed) {
          ++mine;
          ++state.replans;
        }
        def = task->Definition;
        retries = task->RetryCount;
      }
      if (!allowed) {
        fail("rethink limit reached");
        send(display, "collab_verify", platform::sprintf("🔄 **@%s** 【%s】重试次数耗尽，标记失败", display, work.Name),
             "retry-exhausted");
        return;
      }
      send(kRunSender, "collab_think", platform::sprintf("🔄 【%s】验收失败，需要重新规划...", work.Name));
      // A missing think layer becomes an ordinary error result, so it takes the same failure path
      // as a call that went wrong.
      auto replan = thinkLayer_ ? thinkLayer_->Rethink(ctx, def, verdict.Reason, verdict.Hint, retries)
                                : platform::Result<TaskDag>(platform::fail("llm rethink: LLM provider not available"));
      if (!replan) {
        fail(platform::sprintf("rethink failed: %v", replan.error()));
        send(kRunSender, "collab_think", platform::sprintf("❌ 【%s】重新规划失败：%v", work.Name, replan.error()));
        return;
      }
      mergeTasksFromDag(room, state, *replan);
      return;
    }
  } catch (...) {
    // A fault in one turn fails its task only; the wave goes on.
    const std::string error = faultText(std::current_exception());
    log_.error().str("run_id", runID).str("task_id", taskID).str("error", error).msg("task worker fault");
    // Failing the task may throw as well. That second fault is only logged, since letting it out
    // would carry it into the worker thread, or into the wave loop when the turn runs there.
    try {
      fail(error);
    } catch (...) {
      log_.error().str("run_id", runID).str("task_id", taskID).msg("task row not stored after a fault");
    }
  }
}

void Orchestrator::registerArtifacts(const std::string& room, const RunState& state, const Task& task) const {
  // The run's directory is fixed once the run is built.
  (void)autoRegisterArtifacts(ArtifactScan{.artifacts = artifactRepo_, .sandboxDir = sandboxDir_, .log = log_}, task,
                              room, state.run.SandboxDir);
}

// Puts a re-plan into the live table while other workers may be running. Known ids get the new
// definition and go back to pending; unknown ids become new tasks; the rest stay untouched. With
// t1 and t2 in the table, a plan of t1 and t4 resets t1, adds t4 and leaves t2 alone.
void Orchestrator::mergeTasksFromDag(const std::string& room, RunState& state, const TaskDag& dag) const {
  const auto& defs = dag.taskList();
  std::vector<Task> merged;
  {
    std::lock_guard lk(state.mu);
    for (const auto& def : defs) {
      // The index inserts a null pointer for a new id, which the else branch fills. An existing
      // Task is changed in place, not replaced, so a worker holding its pointer still sees the
      // table's record.
      auto& slot = state.run.Tasks[def.ID];
      if (slot) {
        slot->Definition = def;
        slot->Status = std::string(kTaskPending);
      } else {
        slot = std::make_shared<Task>(newTaskFromDef(state.run.ID, state.run.ID, def, clock_->now()));
      }
      // Copied under the lock, so the broadcast can go out after it is released.
      merged.push_back(*slot);
    }
  }
  broadcastToGroup(room, state.run.ID, kRunSender,
                   CollabData{.Type = "collab_think",
                              .Message = platform::sprintf("🔄 重新规划完成，新增 %d 个步骤", static_cast<int>(defs.size())),
                              .Tasks = std::move(merged)});
}

}  // namespace orbilune::collaboration
