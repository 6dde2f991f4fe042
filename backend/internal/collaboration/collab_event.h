#pragma once
// The frames a collaboration run sends to its room, and the JSON form of
// the run's records inside them. Events carry copies of the tasks taken
// when the event was made, so encoding never reads a task a worker is
// changing.

#include <optional>
#include <string>
#include <vector>

#include "internal/collaboration/report_layer.h"
#include "internal/collaboration/run_records.h"

namespace orbilune::collaboration {

// The chat text of a step: an ai_reply frame.
struct BroadcastMessage {
  std::string ID;  // left out when empty
  std::string Type = "ai_reply";
  std::string Room;
  std::string From;
  std::string Content;
  std::string Time;  // RFC 3339, UTC, whole seconds
};

// What an event says; every key is left out when empty.
struct CollabData {
  std::string Type;
  std::string Message;
  std::vector<collaboration::Task> Tasks;
  std::optional<collaboration::Task> Task;
  std::string AgentID;
  std::optional<RunReport> Report;
  std::string Verdict;
  std::vector<std::string> ParallelGroup;
};

// A progress event of a run.
struct CollabEvent {
  std::string ID;
  std::string Type;  // may be empty
  std::string Room;
  std::string RunID;
  std::string From;
  std::string Timestamp;  // RFC 3339, UTC, whole seconds
  CollabData Data;
};

std::string encodeBroadcastMessage(const BroadcastMessage& m);
std::string encodeCollabEvent(const CollabEvent& e);

// The records' JSON: keys in field order, times in the local zone with
// their fraction (trailing zeros dropped), unset optional times left out.
std::string taskJson(const Task& task);
std::string workflowRunJson(const WorkflowRun& run);
std::string runReportJson(const RunReport& report);
std::string verifyResultJson(const VerifyResult& result);

// "2006-01-02T15:04:05.999999999-07:00" in the server's zone.
std::string localTimeNano(TimePoint t);

}  // namespace orbilune::collaboration
