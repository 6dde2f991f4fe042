/*
 * Keeps the in-memory table of pipeline runs. A run enters under an id built from its team and the
 * clock, later updates overwrite its state and sub-tasks, and lookups return copies. Readers share
 * the lock and writers hold it alone; the clock is read before the lock is taken.
 */
#include "internal/service/devteam/team_workflow.h"

#include <mutex>
#include <utility>

#include "pkg/platform/format.h"

namespace orbilune::service::devteam {

std::string_view workflowStateName(WorkflowState state) {
  switch (state) {
    case WorkflowState::Initialized:
      return "initialized";
    case WorkflowState::CoordinatorDecomposed:
      return "coordinator_decomposed";
    case WorkflowState::ArchitectDesigned:
      return "architect_designed";
    case WorkflowState::DevCompleted:
      return "dev_completed";
    case WorkflowState::QAPassed:
      return "qa_passed";
    case WorkflowState::Reported:
      return "reported";
  }
  // Reached when a number outside the enum was cast to WorkflowState.
  return "unknown";
}

TeamWorkflowManager::TeamWorkflowManager(std::shared_ptr<const platform::WallClock> clock)
    : clock_(platform::requireClock(std::move(clock), "TeamWorkflowManager")) {}

std::string TeamWorkflowManager::NewWorkflow(std::string_view teamID, std::string_view task) {
  const auto now = clock_->now();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // With the clock at 9 seconds past the epoch, team "devteam" gets "wf-devteam-9000000000".
  TeamWorkflow run{.ID = platform::sprintf("wf-%s-%d", teamID, static_cast<std::int64_t>(nanos)),
                   .TeamID = std::string(teamID),
                   .Task = std::string(task),
                   .CreatedAt = now,
                   .UpdatedAt = now};
  // Copied first, because run is moved into the table below.
  std::string id = run.ID;
  std::unique_lock lock(workflowsMu_);
  // The same team at the same nanosecond yields the same id; the later run then replaces the
  // earlier one.
  workflows_.insert_or_assign(id, std::move(run));
  return id;
}

std::optional<TeamWorkflow> TeamWorkflowManager::GetWorkflow(std::string_view workflowID) const {
  std::shared_lock lock(workflowsMu_);
  const auto it = workflows_.find(std::string(workflowID));
  if (it == workflows_.end()) return std::nullopt;
  return it->second;
}

std::optional<TeamWorkflow> TeamWorkflowManager::GetWorkflowByTeam(std::string_view teamID) const {
  std::shared_lock lock(workflowsMu_);
  for (const auto& [id, run] : workflows_) {
    if (run.TeamID == teamID && run.State != WorkflowState::Reported) return run;
  }
  return std::nullopt;
}

// The new list replaces the old one whole, so callers pass every sub-task they want kept. No order
// of states is enforced.
void TeamWorkflowManager::UpdateWorkflowState(std::string_view workflowID, WorkflowState state,
                                              std::vector<SubTask> subTasks) {
  const auto now = clock_->now();
  std::unique_lock lock(workflowsMu_);
  const auto it = workflows_.find(std::string(workflowID));
  if (it == workflows_.end()) return;
  it->second.State = state;
  it->second.SubTasks = std::move(subTasks);
  it->second.UpdatedAt = now;
}

}  // namespace orbilune::service::devteam
