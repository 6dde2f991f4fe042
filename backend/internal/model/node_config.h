#pragma once
// The configuration of one workflow node, stored as JSON inside the node.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::model {

struct ConditionBranch {
  std::string Label;       // "label"
  std::string Expression;  // "expression"
  std::string TargetID;    // "target_id"

  friend bool operator==(const ConditionBranch&, const ConditionBranch&) = default;
};

// Every key is left out of the JSON when empty.
struct NodeConfig {
  std::string SkillID;                          // "skill_id"
  std::string SkillName;                        // "skill_name"
  std::map<std::string, std::string> SkillArgs;  // "skill_args"
  std::string TaskType;                         // "task_type"
  std::string TaskPrompt;                       // "task_prompt"
  std::string AssignTo;                         // "assign_to"
  std::string Condition;                        // "condition"
  std::vector<ConditionBranch> Conditions;      // "conditions"
  std::vector<std::string> Approvers;           // "approvers"
  std::string ApprovalPrompt;                   // "approval_prompt"
  std::string NotifyType;                       // "notify_type"
  std::string NotifyTarget;                     // "notify_target"
  std::string NotifyMessage;                    // "notify_message"
  std::string MergeStrategy;                    // "merge_strategy"
  std::string OnError;                          // "on_error"
  std::string OnTimeout;                        // "on_timeout"

  friend bool operator==(const NodeConfig&, const NodeConfig&) = default;
};

// A decoded configuration with the first decoding error, if any. Values of
// the wrong kind are skipped, so config holds every field that did decode.
struct NodeConfigDecoded {
  NodeConfig config;
  std::optional<platform::Error> error;
};

// m is a JSON object as decoded into Values; nullptr (absent) gives an
// empty configuration and no error. Keys match exactly, else ignoring
// letter case; unknown keys are ignored.
NodeConfigDecoded NodeConfigFromMap(const platform::Value::Map* m);

// The stored JSON text; an empty configuration is "{}".
std::string MarshalNodeConfig(const NodeConfig& c);
// Decodes stored JSON text by the same rules; text that is not JSON gives
// an empty configuration and the syntax error.
NodeConfigDecoded UnmarshalNodeConfig(std::string_view json);

}  // namespace orbilune::model
