/*
 * Checks a plan in four passes over its task list and gathers every finding into one result.
 * ValidateDag first indexes the tasks by id, then CycleSearch walks the dependencies through that
 * index, and plain loops look for blank descriptions, self-dependencies and unknown ids. No pass
 * stops at its first error, so one call reports all the kinds of error a plan has.
 */
#include "internal/collaboration/dag_validation.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "pkg/platform/format.h"
#include "pkg/platform/utf8.h"

namespace orbilune::collaboration {
namespace {

using TaskIndex = std::map<std::string, const TaskDefinition*, std::less<>>;

// Depth first from each task along its dependencies; a dependency that is
// already on the path closes a cycle (a task on itself gives [id, id]).
class CycleSearch {
 public:
  explicit CycleSearch(const TaskIndex& index) : index_(index) {}

  // Good for one call: the cycles found are moved out, and the visited set is not reset.
  std::vector<IdList> run(const std::vector<TaskDefinition>& tasks) {
    for (const auto& t : tasks) {
      if (!visited_.contains(t.ID)) visit(t.ID);
    }
    return std::move(cycles_);
  }

 private:
  void visit(const std::string& id) {
    // This test must come before the visited one. A task on the path is also in visited_, so the
    // other order would return early and report no cycle.
    if (onPath_.contains(id)) {
      // With A -> B -> C -> B the path is [A, B, C]; the cut starts at B and the closing id is
      // added, giving [B, C, B].
      const auto from = std::find(path_.begin(), path_.end(), id);
      IdList cycle(from, path_.end());
      cycle.push_back(id);
      cycles_.push_back(std::move(cycle));
      return;
    }
    if (visited_.contains(id)) return;
    // Stays set after the visit, so a dependency shared by several tasks is expanded once.
    visited_.insert(id);
    onPath_.insert(id);
    path_.push_back(id);
    // An unknown dependency is a leaf: it can close no cycle.
    if (const auto it = index_.find(id); it != index_.end()) {
      for (const auto& dep : it->second->dependencyList()) visit(dep);
    }
    // Both path records are undone together, so they hold just the chain from the current root.
    path_.pop_back();
    onPath_.erase(id);
  }

  const TaskIndex& index_;
  std::set<std::string, std::less<>> visited_;
  std::set<std::string, std::less<>> onPath_;
  IdList path_;
  std::vector<IdList> cycles_;
};

}  // namespace

DagValidationResult ValidateDag(const TaskDag& dag) {
  const auto& tasks = dag.taskList();
  TaskIndex index;
  // The index points into the plan's own list, which must stay unchanged while the search runs.
  for (const auto& t : tasks) index.insert_or_assign(t.ID, &t);

  DagValidationResult result;
  for (auto& cycle : CycleSearch(index).run(tasks)) {
    result.Errors.push_back({"cycle", std::move(cycle), "DAG contains a cycle"});
  }
  for (const auto& t : tasks) {
    if (platform::trimSpace(t.Description).empty()) {
      result.Errors.push_back({"empty-task", {t.ID}, platform::sprintf("Task %s has empty description", t.ID)});
    }
  }
  for (const auto& t : tasks) {
    for (const auto& dep : t.dependencyList()) {
      // A task with a unique id that names itself is reported twice: above as the cycle [id, id]
      // and here.
      if (dep == t.ID) {
        result.Errors.push_back({"circular-dependency", {t.ID}, platform::sprintf("Task %s depends on itself", t.ID)});
      }
    }
  }
  for (const auto& t : tasks) {
    for (const auto& dep : t.dependencyList()) {
      if (!index.contains(dep)) {
        result.Errors.push_back({"orphan", {t.ID},
                                 platform::sprintf("Task %s references unknown dependency %s", t.ID, dep)});
      }
    }
  }
  result.Valid = result.Errors.empty();
  return result;
}

}  // namespace orbilune::collaboration
