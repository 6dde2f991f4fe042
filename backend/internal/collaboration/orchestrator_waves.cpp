// The run's state and the rows of its tasks.

#include <nlohmann/json.hpp>

#include "internal/collaboration/orchestrator_state.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"

namespace orbilune::collaboration {

using platform::Context;

WorkflowRun Orchestrator::RunState::snapshotLocked() const {
  WorkflowRun copy = run;
  for (auto& [id, task] : copy.Tasks) {
    if (task) task = std::make_shared<Task>(*task);
  }
  return copy;
}

std::vector<Task> Orchestrator::RunState::taskListLocked() const {
  std::vector<Task> out;
  out.reserve(run.Tasks.size());
  for (const auto& [id, task] : run.Tasks) {
    if (task) out.push_back(*task);
  }
  return out;
}

std::string taskRowID(const Task& task) { return task.RunID + ":" + task.ID; }

repository::Task taskRow(const Task& task) {
  repository::Task row;
  row.ID = taskRowID(task);
  row.ProjectID = task.WorkflowID;
  row.Type = "collaboration";
  row.Status = task.Status;
  row.Priority = task.Priority;
  row.Payload = platform::json::dumpJson(platform::json::toJson(platform::Value(task.Input)));
  if (!task.AssignedAgent.empty()) row.AssigneeID = task.AssignedAgent;
  if (!task.Error.empty()) row.Error = task.Error;
  if (!task.Output.isNull()) row.Result = platform::json::dumpJson(platform::json::toJson(task.Output));
  if (!task.ExecutionWorkspace.empty()) row.OutputAddress = task.ExecutionWorkspace;
  return row;
}

// Until the waves run, a run stores its pending tasks and reports.
void Orchestrator::runWaves(const Context&, const std::string&, RunState&) {}

}  // namespace orbilune::collaboration
