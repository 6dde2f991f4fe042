#pragma once
// The collaboration run: a confirmed requirement from a project room is
// planned into a task graph, stored, run in waves of parallel tasks that
// are executed, verified, retried or re-planned, and summed up in a
// report. Every step is announced to the room as a chat text followed by
// an event.
//
// Each run is a background task the orchestrator owns; Shutdown (or the
// destructor) cancels and joins them. Locks: mu_ guards runs_; each run has a mutex of its own for its task table and
// every task in it. No lock is held across a layer call or a broadcast,
// and mu_ is never taken while a run's mutex is held; a dispatch takes the
// registry's lock inside the run's mutex, never the other way round.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/agent/agent_registry.h"
#include "internal/agent/local_adapter.h"
#include "internal/agent/skill_executor.h"
#include "internal/collaboration/collab_event.h"
#include "internal/collaboration/collab_runner.h"
#include "internal/collaboration/dispatch_layer.h"
#include "internal/collaboration/execute_layer.h"
#include "internal/collaboration/orchestrator_state.h"
#include "internal/collaboration/report_layer.h"
#include "internal/collaboration/run_records.h"
#include "internal/collaboration/think_layer.h"
#include "internal/collaboration/verify_layer.h"
#include "internal/repository/experience_lib_repository.h"
#include "internal/repository/project_artifact_repository.h"
#include "internal/repository/task_repository.h"
#include "internal/service/devteam/team_sandbox.h"
#include "internal/service/skill/tools/child_environment.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/env.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/task_group.h"
#include "pkg/websocket/broadcaster.h"

namespace orbilune::collaboration {

// The sender of the run's own frames.
inline constexpr std::string_view kRunSender = "coordinator";
// Re-plans a task may ask for, and a whole run may make, before the next
// "rethink" verdict fails the task.
inline constexpr int kMaxReplansPerTask = 2;
inline constexpr int kMaxReplansPerRun = 5;

struct OrchestratorConfig {
  std::shared_ptr<llm::LLMProvider> llm;  // may be null: planning then fails
  std::shared_ptr<agent::AgentRegistry> registry;  // may be null: tasks run unassigned
  std::shared_ptr<agent::SkillExecutor> skillExecutor;  // optional
  std::shared_ptr<websocket::Broadcaster> broadcaster;  // optional: runs go silent
  platform::Logger logger;
  SkillSearcher skillSearcher;  // optional
  std::shared_ptr<repository::ExperienceLibRepository> expLibRepo;  // optional
  // Optional: a local adapter over the registry and a code executor of its
  // own is built otherwise.
  std::shared_ptr<agent::AgentAdapter> agentAdapter;
  std::shared_ptr<repository::TaskRepository> taskRepo;  // optional
  std::shared_ptr<repository::ProjectArtifactRepository> artifactRepo;  // optional
  std::string workspaceDir;  // sandbox.workspace_dir
  std::shared_ptr<const service::devteam::TeamSandboxLookup> devTeamSvc;  // optional
  // Layers start-up already built, adopted as they are; each absent one is
  // built from the fields above.
  std::shared_ptr<ThinkLayer> thinkLayer;
  std::shared_ptr<DispatchLayer> dispatchLayer;
  std::shared_ptr<ExecuteLayer> executeLayer;
  std::shared_ptr<VerifyLayer> verifyLayer;
  std::shared_ptr<ReportLayer> reportLayer;
  std::shared_ptr<const platform::WallClock> clock;
  // The run's elapsed time, the temporary directory of the fallback sandbox,
  // and the steady clock of an execute layer built here. Required.
  std::shared_ptr<const platform::Env> env;
  // How the layers and the code executor built here start their children;
  // required when one is.
  service::skill::tools::ChildEnvironment children;
};

class Orchestrator final : public CollabRunner {
 public:
  explicit Orchestrator(OrchestratorConfig config);
  ~Orchestrator() override;
  Orchestrator(const Orchestrator&) = delete;
  Orchestrator& operator=(const Orchestrator&) = delete;

  // Announces the run and starts it in the background; the caller's
  // context is not used. Never fails.
  platform::Result<std::string> Run(const platform::Context& ctx, const RunRequest& request) override;
  // A copy of a run whose plan was accepted, its tasks included.
  std::optional<WorkflowRun> GetRun(const std::string& runID) const;
  // Cancels the runs under way and waits for them; later runs do not start.
  void Shutdown();

  // The run's directory: the request's, else its team's, else the default;
  // created when missing, else a temporary one named after the run.
  std::string resolveSandboxDir(const RunRequest& request, const std::string& runID) const;
  // "(未分配)" for no agent, else the registry's name for it, else the id.
  std::string agentDisplayName(const std::string& agentID) const;

 private:
  class Reservation;

  void executeRun(const platform::Context& ctx, const std::string& runID, const RunRequest& request);
  void broadcastToGroup(const std::string& room, const std::string& runID, std::string_view from,
                        CollabData data) const;
  void deliverReport(const std::string& room, const RunReport& report) const;
  static std::shared_ptr<RunState> newRunState(const std::string& runID, const RunRequest& request,
                                               const char* status);
  std::shared_ptr<RunState> newFailedRun(const std::string& runID, const RunRequest& request,
                                         const platform::Error& err) const;
  std::shared_ptr<RunState> buildRunFromDag(const std::string& runID, const TaskDag& dag, const RunRequest& request,
                                            const std::string& sandboxDir);
  // Writes the task's row; the caller holds no lock and passes a copy.
  void saveTaskToDB(const Task& task) const;
  // Under the run's lock: the status and its time stamp; then the row.
  void updateTaskStatus(RunState& state, Task& task, std::string_view status) const;
  RunReport generateReport(RunState& state) const;

  // The waves, up to the run's experience record.
  void runWaves(const platform::Context& ctx, const std::string& room, RunState& state);
  void dispatchTasks(const platform::Context& ctx, const std::string& room, RunState& state) const;
  void executeAndVerifyParallel(const platform::Context& ctx, const std::string& room, RunState& state);
  void executeAndVerifyOne(const platform::Context& ctx, const std::string& room, RunState& state,
                           const std::string& taskID);
  void mergeTasksFromDag(const std::string& room, RunState& state, const TaskDag& dag) const;
  // The files a passed task wrote become the project's artifacts.
  void registerArtifacts(const std::string& room, const RunState& state, const Task& task) const;
  // Selects and reserves an agent for a pending task; the agent's id or empty.
  std::string dispatchOne(const platform::Context& ctx, RunState& state, const std::string& taskID) const;

  std::shared_ptr<ThinkLayer> thinkLayer_;
  std::shared_ptr<DispatchLayer> dispatchLayer_;
  std::shared_ptr<ExecuteLayer> executeLayer_;
  std::shared_ptr<VerifyLayer> verifyLayer_;
  std::shared_ptr<ReportLayer> reportLayer_;
  const std::shared_ptr<agent::AgentRegistry> registry_;
  const std::shared_ptr<websocket::Broadcaster> broadcaster_;
  const platform::Logger log_;
  const std::shared_ptr<repository::ExperienceLibRepository> expLibRepo_;
  const std::shared_ptr<repository::TaskRepository> taskRepo_;
  const std::shared_ptr<repository::ProjectArtifactRepository> artifactRepo_;
  const std::string sandboxDir_;
  const std::shared_ptr<const platform::WallClock> clock_;
  const std::shared_ptr<const platform::Env> env_;

  const std::shared_ptr<const service::devteam::TeamSandboxLookup> devTeamSvc_;

  mutable std::shared_mutex mu_;  // guards runs_
  std::map<std::string, std::shared_ptr<RunState>, std::less<>> runs_;

  // Last: the runs end before anything they use goes.
  platform::TaskGroup tasks_;
};

std::shared_ptr<Orchestrator> NewOrchestrator(OrchestratorConfig config);

// One line per task, "%d. 【%s】%s%s", numbered from 1.
std::string formatTaskListBrief(const std::vector<Task>& tasks);
// A new pending task of a run from its planned definition.
Task newTaskFromDef(const std::string& runID, const std::string& workflowID, const TaskDefinition& def,
                    TimePoint now);

}  // namespace orbilune::collaboration
