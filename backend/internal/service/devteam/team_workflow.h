#pragma once
// A dev team's pipeline runs as the team routes see them: the sub-tasks the
// coordinator named, and the one process-wide table of runs.

#include <chrono>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pkg/platform/clock.h"

namespace orbilune::service::devteam {

// Stored and written as its number; workflowStateName gives its name.
enum class WorkflowState : int {
  Initialized = 0,
  CoordinatorDecomposed = 1,
  ArchitectDesigned = 2,
  DevCompleted = 3,
  QAPassed = 4,
  Reported = 5,
};

// "initialized" … "reported"; any other value "unknown".
std::string_view workflowStateName(WorkflowState state);

// One unit of work the coordinator named.
struct SubTask {
  std::string ID;  // "task-1", "task-2", … or "task-architect"
  std::string Name;
  std::vector<std::string> Natures;  // absent when empty
  std::string AssignedTo;            // empty while unassigned
  std::string Status;                // "pending" when made
  std::string Result;                // absent when empty
  std::vector<std::string> DependsOn;

  bool operator==(const SubTask&) const = default;
};

// One pipeline run.
struct TeamWorkflow {
  std::string ID;  // "wf-<team id>-<Unix nanoseconds>"
  std::string TeamID;
  std::string Task;
  WorkflowState State = WorkflowState::Initialized;
  std::vector<SubTask> SubTasks;  // empty until the pipeline stores them
  std::chrono::system_clock::time_point CreatedAt;
  std::chrono::system_clock::time_point UpdatedAt;

  bool operator==(const TeamWorkflow&) const = default;
};

// Runs are added and never removed. Everything handed out is a copy taken
// under the table's lock.
class TeamWorkflowManager {
 public:
  explicit TeamWorkflowManager(std::shared_ptr<const platform::WallClock> clock);
  TeamWorkflowManager(const TeamWorkflowManager&) = delete;
  TeamWorkflowManager& operator=(const TeamWorkflowManager&) = delete;

  // A new run in state "initialized" with no sub-tasks; its id.
  std::string NewWorkflow(std::string_view teamID, std::string_view task);

  // The run with this id, in whatever state.
  std::optional<TeamWorkflow> GetWorkflow(std::string_view workflowID) const;

  // A run of the team that is not yet "reported"; any one when several are.
  std::optional<TeamWorkflow> GetWorkflowByTeam(std::string_view teamID) const;

  // Sets the run's state and sub-tasks and stamps it; an unknown id is
  // ignored.
  void UpdateWorkflowState(std::string_view workflowID, WorkflowState state, std::vector<SubTask> subTasks);

 private:
  const std::shared_ptr<const platform::WallClock> clock_;
  mutable std::shared_mutex workflowsMu_;  // guards workflows_
  std::unordered_map<std::string, TeamWorkflow> workflows_;
};

}  // namespace orbilune::service::devteam
