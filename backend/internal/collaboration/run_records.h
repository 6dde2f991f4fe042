#pragma once
// The records of one collaboration run in memory: the run, its tasks, what
// an execution gave and what a verification decided. The layers of a run
// read and change them; the orchestrator owns them.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/collaboration/task_dag.h"
#include "pkg/platform/value.h"

namespace orbilune::collaboration {

using TimePoint = std::chrono::system_clock::time_point;

// Task statuses. "cancelled" is never set by a step; it counts as finished.
inline constexpr std::string_view kTaskPending = "pending";
inline constexpr std::string_view kTaskRunning = "running";
inline constexpr std::string_view kTaskCompleted = "completed";
inline constexpr std::string_view kTaskVerified = "verified";
inline constexpr std::string_view kTaskFailed = "failed";
inline constexpr std::string_view kTaskCancelled = "cancelled";

// Verdicts of a verification.
inline constexpr std::string_view kVerdictPass = "pass";
inline constexpr std::string_view kVerdictRetry = "retry";
inline constexpr std::string_view kVerdictRethink = "rethink";

struct VerifyResult {
  std::string Result;  // kVerdictPass, kVerdictRetry or kVerdictRethink
  std::string Reason;
  int RetryCount = 0;  // no strategy sets it
  std::string Hint;
  std::string Criteria;

  bool operator==(const VerifyResult&) const = default;
};

struct ExecutionResult {
  bool Success = false;
  // A map of named values in practice; null when absent.
  platform::Value Output;
  std::string Error;
  std::int64_t DurationMs = 0;
};

struct Task {
  std::string ID;  // the planner's id, unique within a run
  std::string RunID;
  std::string WorkflowID;
  std::string Name;
  std::string Description;
  std::string Status{kTaskPending};
  int Priority = 5;
  std::optional<IdList> Dependencies;
  std::int64_t EstimatedDurationMs = 0;
  std::string ExecutionWorkspace;
  std::string AssignedAgent;  // an agent id
  platform::Value::Map Input;
  platform::Value Output;  // null when absent
  std::string Error;
  int RetryCount = 0;
  int MaxRetries = 3;
  std::int64_t TimeoutMs = 0;
  TimePoint CreatedAt;
  std::optional<TimePoint> StartedAt;
  std::optional<TimePoint> CompletedAt;
  std::optional<VerifyResult> VerificationResult;
  TaskDefinition Definition;
};

struct WorkflowRun {
  std::string ID;
  std::string WorkflowID;
  std::string Trigger;
  std::string TriggerSource;
  std::string Status;  // "running", "completed" or "failed"
  std::string RootSessionID;
  TaskDag Dag;
  platform::Value::Map Context;
  TimePoint CreatedAt;
  std::optional<TimePoint> CompletedAt;
  std::string Summary;
  // Shared with the background task that works on each one.
  std::map<std::string, std::shared_ptr<Task>> Tasks;
  std::string SandboxDir;
};

// The longest an attempt may take: 300 s, or less when the task asks for
// less. unsetBelowOne treats negative TimeoutMs as unset too, as the
// adapter call does; the retry loop treats only 0 that way.
std::chrono::milliseconds perAttemptTimeout(const Task& task, bool unsetBelowOne = false);

}  // namespace orbilune::collaboration
