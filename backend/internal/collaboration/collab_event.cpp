/*
 * Turns collaboration messages, events, tasks, runs and reports into JSON text. Private helpers
 * build one document per type and nest each other's output, for example from an event's data to
 * its tasks to their verification results; the public functions pass the finished document to
 * dumpJson. The document type keeps insertion order, so the order of the assignments is the order
 * of the keys in the output.
 */
#include "internal/collaboration/collab_event.h"

#include <nlohmann/json.hpp>

#include "internal/model/datetime.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"

namespace orbilune::collaboration {
namespace {

using Doc = nlohmann::ordered_json;

// Keeps two cases apart: an absent list becomes null, a present but empty one becomes [].
Doc idListDoc(const std::optional<IdList>& ids) {
  if (!ids) return nullptr;
  Doc out = Doc::array();
  for (const auto& id : *ids) out.push_back(id);
  return out;
}

// A retry count of 0 is left out here, whereas taskDoc writes its own retry_count even when it is
// 0.
Doc verifyResultDoc(const VerifyResult& r) {
  Doc d = Doc::object();
  d["result"] = r.Result;
  d["reason"] = r.Reason;
  if (r.RetryCount != 0) d["retry_count"] = r.RetryCount;
  if (!r.Hint.empty()) d["hint"] = r.Hint;
  if (!r.Criteria.empty()) d["criteria"] = r.Criteria;
  return d;
}

Doc taskDoc(const Task& t) {
  Doc d = Doc::object();
  d["id"] = t.ID;
  d["run_id"] = t.RunID;
  d["workflow_id"] = t.WorkflowID;
  d["name"] = t.Name;
  d["description"] = t.Description;
  d["status"] = t.Status;
  d["priority"] = t.Priority;
  d["dependencies"] = idListDoc(t.Dependencies);
  d["estimated_duration_ms"] = t.EstimatedDurationMs;
  if (!t.ExecutionWorkspace.empty()) d["execution_workspace"] = t.ExecutionWorkspace;
  if (!t.AssignedAgent.empty()) d["assigned_agent"] = t.AssignedAgent;
  d["input"] = platform::json::toJson(platform::Value(t.Input));
  // Output is left out while it is null, but the input above is written in any case.
  if (!t.Output.isNull()) d["output"] = platform::json::toJson(t.Output);
  if (!t.Error.empty()) d["error"] = t.Error;
  d["retry_count"] = t.RetryCount;
  d["max_retries"] = t.MaxRetries;
  d["timeout_ms"] = t.TimeoutMs;
  d["created_at"] = localTimeNano(t.CreatedAt);
  if (t.StartedAt) d["started_at"] = localTimeNano(*t.StartedAt);
  if (t.CompletedAt) d["completed_at"] = localTimeNano(*t.CompletedAt);
  if (t.VerificationResult) d["verification_result"] = verifyResultDoc(*t.VerificationResult);
  // The definition has its own encoder that returns text; parsing that text again nests it as JSON
  // instead of as a quoted string. Parsing throws if the text is not valid JSON.
  d["definition"] = Doc::parse(toJson(t.Definition));
  return d;
}

Doc stringsDoc(const std::vector<std::string>& items) {
  Doc out = Doc::array();
  for (const auto& s : items) out.push_back(s);
  return out;
}

// Empty artifact and workspace lists are written as [], while failure_analysis and completed_at
// appear only when they are set.
Doc reportDoc(const RunReport& r) {
  Doc d = Doc::object();
  d["run_id"] = r.RunID;
  d["workflow_id"] = r.WorkflowID;
  d["status"] = r.Status;
  Doc m = Doc::object();
  m["total_tasks"] = r.Metrics.TotalTasks;
  m["completed"] = r.Metrics.Completed;
  m["failed"] = r.Metrics.Failed;
  m["total_duration_ms"] = r.Metrics.TotalDurationMs;
  m["avg_task_duration_ms"] = r.Metrics.AvgTaskDurationMs;
  d["metrics"] = std::move(m);
  d["summary"] = r.Summary;
  d["artifacts"] = stringsDoc(r.Artifacts);
  d["workspaces"] = stringsDoc(r.Workspaces);
  if (!r.FailureAnalysis.empty()) d["failure_analysis"] = r.FailureAnalysis;
  d["started_at"] = localTimeNano(r.StartedAt);
  if (r.CompletedAt) d["completed_at"] = localTimeNano(*r.CompletedAt);
  return d;
}

// Every field is optional, so an event without data gives {}. Readers must take a missing key as
// empty.
Doc dataDoc(const CollabData& data) {
  Doc d = Doc::object();
  if (!data.Type.empty()) d["type"] = data.Type;
  if (!data.Message.empty()) d["message"] = data.Message;
  if (!data.Tasks.empty()) {
    Doc tasks = Doc::array();
    for (const auto& t : data.Tasks) tasks.push_back(taskDoc(t));
    d["tasks"] = std::move(tasks);
  }
  if (data.Task) d["task"] = taskDoc(*data.Task);
  if (!data.AgentID.empty()) d["agent_id"] = data.AgentID;
  if (data.Report) d["report"] = reportDoc(*data.Report);
  if (!data.Verdict.empty()) d["verdict"] = data.Verdict;
  if (!data.ParallelGroup.empty()) d["parallel_group"] = stringsDoc(data.ParallelGroup);
  return d;
}

}  // namespace

// Starts from a zero offset and then converts to local time, so the same instant gives different
// text on machines in different time zones.
std::string localTimeNano(TimePoint t) { return model::DateTime(t, std::chrono::seconds(0)).local().rfc3339Nano(); }

// Only the id is left out when empty; the other keys are written even with empty values.
std::string encodeBroadcastMessage(const BroadcastMessage& m) {
  Doc d = Doc::object();
  if (!m.ID.empty()) d["id"] = m.ID;
  d["type"] = m.Type;
  d["room"] = m.Room;
  d["from"] = m.From;
  d["content"] = m.Content;
  d["time"] = m.Time;
  return platform::json::dumpJson(d);
}

std::string encodeCollabEvent(const CollabEvent& e) {
  Doc d = Doc::object();
  d["id"] = e.ID;
  d["type"] = e.Type;
  d["room"] = e.Room;
  d["run_id"] = e.RunID;
  d["from"] = e.From;
  d["timestamp"] = e.Timestamp;
  d["data"] = dataDoc(e.Data);
  return platform::json::dumpJson(d);
}

std::string taskJson(const Task& task) { return platform::json::dumpJson(taskDoc(task)); }

std::string workflowRunJson(const WorkflowRun& run) {
  Doc d = Doc::object();
  d["id"] = run.ID;
  d["workflow_id"] = run.WorkflowID;
  d["trigger"] = run.Trigger;
  d["trigger_source"] = run.TriggerSource;
  d["status"] = run.Status;
  d["root_session_id"] = run.RootSessionID;
  // Parsed back from its encoded text for the same reason as a task's definition.
  d["dag"] = Doc::parse(toJson(run.Dag));
  d["context"] = platform::json::toJson(platform::Value(run.Context));
  d["created_at"] = localTimeNano(run.CreatedAt);
  if (run.CompletedAt) d["completed_at"] = localTimeNano(*run.CompletedAt);
  if (!run.Summary.empty()) d["summary"] = run.Summary;
  Doc tasks = Doc::object();
  // A null task pointer keeps its id as a key with the value null, so the entry is not lost. The
  // keys follow the iteration order of run.Tasks.
  for (const auto& [id, task] : run.Tasks) tasks[id] = task ? taskDoc(*task) : Doc(nullptr);
  d["tasks"] = std::move(tasks);
  if (!run.SandboxDir.empty()) d["sandbox_dir"] = run.SandboxDir;
  return platform::json::dumpJson(d);
}

std::string runReportJson(const RunReport& report) { return platform::json::dumpJson(reportDoc(report)); }

std::string verifyResultJson(const VerifyResult& result) { return platform::json::dumpJson(verifyResultDoc(result)); }

}  // namespace orbilune::collaboration
