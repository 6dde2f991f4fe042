#pragma once
// The records of one task through a dev team: the request, each role
// step's result and the team's answer. The team routes answer these; the
// service and the pipeline both hold them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orbilune::service::devteam {

struct TaskRequest {
  std::string TeamID;
  std::string Task;
  std::map<std::string, std::string> Context;  // carried along, never read
};

// One role step.
struct TaskResult {
  std::string MemberID;    // the role word, not the member's own id
  std::string MemberName;  // empty for a skipped step
  std::string Action;      // empty for a skipped step and a missing coordinator
  std::string Result;
  std::string Status;  // "success", "failed" or "skipped"
  std::int64_t DurationMs = 0;

  bool operator==(const TaskResult&) const = default;
};

struct TeamResponse {
  std::string TeamID;
  std::string TeamName;
  std::string Task;
  std::string Status;  // "failed" when the coordinator failed, else "completed"
  std::vector<TaskResult> Steps;
  std::int64_t TotalTimeMs = 0;
  std::string Summary;
};

}  // namespace orbilune::service::devteam
