#pragma once
// The check a plan must pass before a run is built from it: no cycles, no
// task without a description, no task that depends on itself or on a task
// the plan does not hold.

#include <string>
#include <vector>

#include "internal/collaboration/task_dag.h"

namespace orbilune::collaboration {

struct DagValidationError {
  std::string Type;  // "cycle", "empty-task", "circular-dependency" or "orphan"
  IdList TaskIDs;
  std::string Message;

  bool operator==(const DagValidationError&) const = default;
};

struct DagValidationResult {
  bool Valid = false;
  std::vector<DagValidationError> Errors;
  std::vector<std::string> Warnings;  // no rule fills it yet
};

// Errors in this order: every cycle, then the empty tasks, the
// self-dependencies and the unknown dependencies, each in task order. Two
// tasks with one id are not an error; the later one's dependencies count.
DagValidationResult ValidateDag(const TaskDag& dag);

}  // namespace orbilune::collaboration
