#pragma once
// The orchestrator's own records: one run's record with the lock that
// guards it, and the tasks table's row of a run task.

#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "internal/collaboration/run_records.h"
#include "internal/repository/task_repository.h"

namespace orbilune::collaboration {

struct RunState {
  // Guards run (its task table and every task in it), the re-plan counts
  // and ready.
  std::mutex mu;
  WorkflowRun run;
  int replans = 0;                             // in the whole run
  std::map<std::string, int> taskReplans;      // by task id
  std::map<std::string, bool> ready;           // the wave loop's ready table

  // A copy whose tasks are copies too.
  WorkflowRun snapshotLocked() const;
  // Copies of the tasks, in the table's order.
  std::vector<Task> taskListLocked() const;
};

// The row key is unique per run, so a later run that plans the same ids
// keeps the earlier run's rows.
std::string taskRowID(const Task& task);
repository::Task taskRow(const Task& task);

// What a caught fault says: an exception's what(), else "unknown fault".
std::string faultText(const std::exception_ptr& fault);

}  // namespace orbilune::collaboration
