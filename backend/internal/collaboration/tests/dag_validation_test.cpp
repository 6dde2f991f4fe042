/*
 * Checks ValidateDag against a table of small plans, comparing the complete error list, so a
 * missing, extra or reordered error fails. A second test covers plans whose lists are absent
 * rather than empty.
 */
#include "internal/collaboration/dag_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbilune::collaboration {
namespace {

// The default description keeps the empty-task error out of cases about dependencies. The
// dependency list is present here even when empty.
TaskDefinition task(std::string id, std::vector<std::string> deps, std::string description = "do it") {
  TaskDefinition t;
  t.ID = std::move(id);
  t.Description = std::move(description);
  t.Dependencies = std::move(deps);
  return t;
}

TEST(ValidateDag, ReportsEachFaultOnceInItsGroupsOrder) {
  struct Case {
    const char* name;
    std::vector<TaskDefinition> tasks;
    std::vector<DagValidationError> errors;
  };
  // The expected order is by kind of fault first and by task second: in the mixed plan both cycles
  // precede the empty tasks, although x has faults of several kinds. In the last plan a leads into
  // the loop but is not part of it, so the path reads b, c, b.
  const Case cases[] = {
      {"self dependency is a cycle and a circular dependency",
       {task("a", {"a"})},
       {{"cycle", {"a", "a"}, "DAG contains a cycle"},
        {"circular-dependency", {"a"}, "Task a depends on itself"}}},
      {"two tasks on each other give one cycle from the first",
       {task("A", {"B"}), task("B", {"A"})},
       {{"cycle", {"A", "B", "A"}, "DAG contains a cycle"}}},
      {"an unknown dependency is only an orphan",
       {task("a", {"ghost"})},
       {{"orphan", {"a"}, "Task a references unknown dependency ghost"}}},
      {"a blank description, full-width space included, is an empty task",
       {task("a", {}, " \t\u3000\n")},
       {{"empty-task", {"a"}, "Task a has empty description"}}},
      {"duplicate ids pass", {task("a", {}), task("a", {}), task("b", {"a"})}, {}},
      {"no tasks pass", {}, {}},
      {"cycles first, then empty tasks, self dependencies, unknown dependencies",
       {task("x", {"x", "ghost"}, ""), task("y", {"z"}), task("z", {"y"}), task("w", {"gone"}, " ")},
       {{"cycle", {"x", "x"}, "DAG contains a cycle"},
        {"cycle", {"y", "z", "y"}, "DAG contains a cycle"},
        {"empty-task", {"x"}, "Task x has empty description"},
        {"empty-task", {"w"}, "Task w has empty description"},
        {"circular-dependency", {"x"}, "Task x depends on itself"},
        {"orphan", {"x"}, "Task x references unknown dependency ghost"},
        {"orphan", {"w"}, "Task w references unknown dependency gone"}}},
      {"a cycle through a longer path is reported from where it closes",
       {task("a", {"b"}), task("b", {"c"}), task("c", {"b"})},
       {{"cycle", {"b", "c", "b"}, "DAG contains a cycle"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TaskDag dag;
    // The list is set even for the case without tasks, so that case tests an empty list.
    dag.Tasks = c.tasks;
    const DagValidationResult result = ValidateDag(dag);
    EXPECT_EQ(result.Errors, c.errors);
    EXPECT_EQ(result.Valid, c.errors.empty());
    EXPECT_TRUE(result.Warnings.empty());
  }
}

TEST(ValidateDag, APlanWithoutTaskListOrDependencyListsIsValid) {
  EXPECT_TRUE(ValidateDag(TaskDag{}).Valid);
  TaskDag dag;
  // Dependencies is not named here and so stays absent, which the task helper cannot produce.
  dag.Tasks = std::vector<TaskDefinition>{{.ID = "a", .Description = "d"}};
  EXPECT_TRUE(ValidateDag(dag).Valid);
}

}  // namespace
}  // namespace orbilune::collaboration
