#pragma once
// The two planning prompts: breaking a requirement into a task graph, and
// re-planning one task that failed its check.

#include <string>
#include <string_view>
#include <vector>

#include "internal/collaboration/task_dag.h"

namespace orbilune::collaboration {

// What the planning prompt says when no skill search found anything.
inline constexpr std::string_view kNoSkillsFound = "No existing skills found";

// agents: the role names offered to the planner; none offers the standard
// roles. skills: the skill search's text, always shown in its own section.
std::string buildDecomposePrompt(std::string_view userInput, const std::vector<std::string>& agents,
                                 std::string_view skills);

// The failed task's definition goes in as its compact JSON.
std::string buildRethinkPrompt(const TaskDefinition& def, std::string_view failureReason,
                               std::string_view verificationHint, int retryCount);

}  // namespace orbilune::collaboration
