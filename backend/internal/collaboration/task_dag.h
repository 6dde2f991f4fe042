#pragma once
// The plan a collaboration run follows, as the language model writes it:
// a task graph of task definitions, each with how its result is accepted.
//
// Lists and objects the model never gave stay absent (std::nullopt) rather
// than empty: their JSON form writes them as null, an empty one as [] or {}.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::collaboration {

using IdList = std::vector<std::string>;

// How a task's result is accepted. Type is "output-schema", "llm-judge",
// "test-run" or "manual"; other values are kept as data.
struct Verification {
  std::string Type;
  std::string Criteria;
  std::string TestCommand;                     // left out of the JSON when empty
  std::optional<platform::Value::Map> Schema;  // left out of the JSON when absent or empty
};

struct TaskDefinition {
  std::string ID;  // such as "task-1"
  std::string Name;
  std::string Description;
  std::string AgentType;
  std::optional<IdList> Dependencies;  // ids that must finish first
  std::int64_t EstimatedDurationMs = 0;
  collaboration::Verification Verification;
  std::optional<IdList> InputArtifacts;   // file names
  std::optional<IdList> OutputArtifacts;  // file names
  std::string DispatchStrategy;           // left out of the JSON when empty

  // The dependencies, empty when the plan gave none.
  const IdList& dependencyList() const;
};

struct TaskDag {
  std::optional<std::vector<TaskDefinition>> Tasks;
  // The model's suggested waves, each a list of task ids.
  std::optional<std::vector<IdList>> ParallelGroups;
  std::optional<platform::Value::Map> GlobalContext;
  std::string Intent;  // the model's short statement of the user's intent

  // The tasks, empty when the plan gave none.
  const std::vector<TaskDefinition>& taskList() const;
};

// What the model answers when asked to re-plan one failed task; the other
// keys of its answer are ignored.
struct RethinkReply {
  std::string Analysis;
  std::string Action;
  std::optional<TaskDefinition> AdjustedTask;
  std::optional<TaskDag> NewDag;
};

// Reads text into the record: a key names a field exactly, else without
// regard to ASCII case; unknown keys are ignored; a missing key leaves the
// field as it was, null leaves a text or number as it was and makes a list,
// map or nested record absent; the first value of the wrong type fails
// ("json: cannot unmarshal string into Go struct field TaskDefinition.tasks.id
// of type string"). A syntax error fails with json::syntaxError's text.
platform::Result<void> decodeJson(std::string_view text, TaskDag& out);
platform::Result<void> decodeJson(std::string_view text, TaskDefinition& out);
platform::Result<void> decodeJson(std::string_view text, RethinkReply& out);

// Compact JSON of the records: keys in field order,
// maps with sorted keys, absent lists and objects as null.
std::string toJson(const TaskDag& dag);
std::string toJson(const TaskDefinition& def);

}  // namespace orbilune::collaboration
