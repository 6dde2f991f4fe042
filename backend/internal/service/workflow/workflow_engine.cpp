// The running side of WorkflowService: instances, their walks and the node
// executors.

#include <nlohmann/json.hpp>

#include <exception>
#include <utility>

#include "internal/model/datetime.h"
#include "internal/model/task.h"
#include "internal/repository/workflow_instance_repository.h"
#include "internal/repository/workflow_node_execution_repository.h"
#include "internal/service/skill/call_root.h"
#include "internal/service/skill/skill_system.h"
#include "internal/service/task/task_queue.h"
#include "internal/service/workflow/workflow_expr.h"
#include "internal/service/workflow/workflow_service.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/text.h"

namespace orbilune::service::workflow {

using model::DateTime;
using model::NodeExecution;
using model::Workflow;
using model::WorkflowEdge;
using model::WorkflowInstance;
using model::WorkflowNode;
using platform::Context;
using platform::Error;
using platform::Result;
using platform::Value;

namespace {

// Runs workflow instances, each as a walk in the background that follows one path through the
// graph, a node at a time. A walk starts in StartInstance or ResumeInstance, runs a node through
// executeNode, lets findNextNode pick the successor from the node's output, and stores the new
// position. Pause and cancel just change the stored status, which the walk reads back before each
// node. The map walking_ says which instances have a live walk; it is guarded by walksMu_, and
// that lock also makes "stop the walk" and "resume the instance" exclude each other.
constexpr const char* kInstanceRunning = "running";
constexpr const char* kInstancePaused = "paused";
constexpr const char* kInstanceCancelled = "cancelled";
constexpr const char* kInstanceCompleted = "completed";
constexpr const char* kInstanceFailed = "failed";

// Statuses of node records, apart from those of instances. "skipped" and "completed_with_warning"
// come from the walk when a failed node's OnError is "skip" or "continue"; merge nodes collect
// records marked "completed" and pass over the others.
constexpr const char* kExecRunning = "running";
constexpr const char* kExecCompleted = "completed";
constexpr const char* kExecFailed = "failed";
constexpr const char* kExecSkipped = "skipped";
constexpr const char* kExecWarning = "completed_with_warning";

// Lets executors read variables without testing for their absence. The shared empty map is static
// so that the returned reference stays valid; otherwise the reference lives as long as the
// instance does.
const Value::Map& variablesOf(const WorkflowInstance& instance) {
  static const Value::Map none;
  return instance.Variables ? *instance.Variables : none;
}

// The first node that no edge points at; when every node is a target, the
// first node; none without nodes.
std::string startNodeOf(const Workflow& workflow) {
  for (const WorkflowNode& node : workflow.Nodes) {
    bool targeted = false;
    // Any incoming edge counts, even one from the node itself.
    for (const WorkflowEdge& edge : workflow.Edges) targeted = targeted || edge.TargetID == node.ID;
    if (!targeted) return node.ID;
  }
  // With A -> B and B -> A both nodes are targets, so the walk begins at A if it is listed first.
  // The empty string tells callers that there is nothing to run.
  return workflow.Nodes.empty() ? std::string() : workflow.Nodes.front().ID;
}

// "YYYY-MM-DD HH:MM" in local time.
std::string minuteText(const DateTime& localTime) {
  const std::string full = localTime.rfc3339();
  // Cuts by fixed RFC 3339 positions: "2024-05-06T07:08:09Z" gives characters 0 to 9,
  // "2024-05-06", and 11 to 15, "07:08". The "T", the seconds and the zone are dropped.
  return full.substr(0, 10) + " " + full.substr(11, 5);
}

// Node outputs are objects with their keys in alphabetical order, as
// nlohmann's sorted object keeps them.
std::string outputJson(const nlohmann::json& j) { return platform::json::dumpJson(j); }

}  // namespace

// Index of a workflow for one walk. It holds pointers into the Workflow's own vectors, so that
// Workflow must outlive the graph and must not be changed meanwhile.
struct WorkflowService::Graph {
  std::map<std::string, const WorkflowNode*, std::less<>> nodes;
  std::map<std::string, std::vector<const WorkflowEdge*>, std::less<>> outgoing;  // each in edge order

  explicit Graph(const Workflow& workflow) {
    // emplace keeps the first entry: of two nodes with the same ID, the later one is never
    // reached.
    for (const WorkflowNode& node : workflow.Nodes) nodes.emplace(node.ID, &node);
    for (const WorkflowEdge& edge : workflow.Edges) outgoing[edge.SourceID].push_back(&edge);
  }
};

// Walks capture this, so they are shut down before the members they use are destroyed. The call
// may follow an explicit Shutdown, so a repeated shutdown has to be harmless.
WorkflowService::~WorkflowService() { Shutdown(); }

// Takes no walksMu_, because walks on their way out need that lock to unregister themselves.
void WorkflowService::Shutdown() { walks_.shutdown(); }

// Blocks until no walk is registered. Final saves happen before a walk is unregistered, so after
// the wait the attempts to store an ending are over too. The wait gives up the lock while
// sleeping, which is what lets walks end.
void WorkflowService::WaitForWalks() {
  std::unique_lock lock(walksMu_);
  walksIdle_.wait(lock, [this] { return walking_.empty(); });
}

// Stores a new instance of an active workflow and launches its walk, returning without waiting for
// any node. The returned value is the state at launch; later progress has to be read with
// GetInstance.
Result<WorkflowInstance> WorkflowService::StartInstance(const Context& ctx, const std::string& workflowID,
                                                        const std::string& projectID,
                                                        const model::VariableMap& variables) {
  auto workflow = GetWorkflow(ctx, workflowID);
  if (!workflow) {
    return platform::fail(notFoundWhenMissing(platform::errorf("workflow not found: %w", workflow.error())));
  }
  if (workflow->Status != model::kWorkflowActive) return platform::fail(Error("workflow is not active"));

  const DateTime now = DateTime::now(*clock_);
  WorkflowInstance instance{.ID = platform::newUUIDv4(),
                            .WorkflowID = workflowID,
                            .ProjectID = projectID,
                            .Name = workflow->Name + " - " + minuteText(now),
                            .Status = kInstanceRunning,
                            .CreatedAt = now,
                            .UpdatedAt = now};
  // The walk reads the variables on another thread: it gets its own copy.
  if (variables) instance.Variables = *Value(*variables).deepCopy().asMap();
  // The row must exist before the walk begins, since the walk reads and updates it by ID. If it
  // cannot be created, nothing is started.
  if (auto r = stores_.instances->Create(ctx, instance); !r) return platform::fail(r.error());

  // Without nodes the current node stays empty, and the walk completes the instance at once.
  if (const std::string start = startNodeOf(*workflow); !start.empty()) {
    instance.CurrentNodeID = start;
    instance.StartedAt = now;
    (void)stores_.instances->Update(ctx, instance);  // the walk still knows where to begin
  }
  {
    std::lock_guard lock(walksMu_);
    // The instance is passed as a copy, because it is still returned below; the workflow is no
    // longer needed here and is moved.
    startWalkLocked(instance, std::move(*workflow));
  }
  return instance;
}

// Registers a walk and spawns it; the caller must hold walksMu_. The new walk blocks on that lock
// in its first continueWalk until the caller lets go. The ticket's number tells this walk from an
// earlier or later one of the same instance.
void WorkflowService::startWalkLocked(WorkflowInstance instance, Workflow workflow) {
  WalkTicket ticket{instance.ID, ++lastWalk_};
  walking_[ticket.instanceID] = ticket.number;
  const bool spawned =
      walks_.spawn([this, ticket, instance = std::move(instance), workflow = std::move(workflow)](Context ctx) {
        // Every end unregisters itself; this catches an exception's way out.
        struct Unregister {
          WorkflowService* service;
          const WalkTicket& ticket;
          ~Unregister() { service->endWalk(ticket, {}); }
        } unregister{this, ticket};
        // The workflow is passed by reference and lives in the closure for the whole walk, which
        // the graph's pointers rely on. The instance is copied, so the walk can change its own.
        executeWorkflow(ctx, instance, workflow, ticket);
      });
  // Adding and removing the entry happen under one hold of the lock, so no waiter or resume ever
  // sees a walk that was not spawned.
  if (!spawned) walking_.erase(ticket.instanceID);
}

// Decides before each node whether to go on, and unregisters the walk in the same locked step if
// not. ResumeInstance stores "running" under the same lock, so it either comes first and the walk
// carries on, or comes later, finds no walk and starts one. Reading the status outside the lock
// could leave a resumed instance with no walk.
bool WorkflowService::continueWalk(const Context& ctx, const WalkTicket& ticket) {
  std::lock_guard lock(walksMu_);
  bool goOn = !ctx.isDone();
  if (goOn) {
    // A read that fails is no reason to stop: store errors never end a walk.
    auto stored = stores_.instances->GetByID(ctx, ticket.instanceID);
    goOn = !stored || stored->Status == kInstanceRunning;
  }
  if (!goOn) {
    const auto it = walking_.find(ticket.instanceID);
    // The number is compared so that an older walk cannot remove the entry of a newer one for the
    // same instance.
    if (it != walking_.end() && it->second == ticket.number) walking_.erase(it);
    walksIdle_.notify_all();
  }
  return goOn;
}

// Ends a walk if it is still the registered one; otherwise neither the save nor the removal
// happens, which makes a second call harmless. An empty lastSave just unregisters.
void WorkflowService::endWalk(const WalkTicket& ticket, const std::function<void()>& lastSave) {
  std::lock_guard lock(walksMu_);
  const auto it = walking_.find(ticket.instanceID);
  if (it == walking_.end() || it->second != ticket.number) return;
  // Saved before the entry goes: a resume or WaitForWalks that sees the walk gone also finds its
  // last write done.
  if (lastSave) lastSave();
  walking_.erase(it);
  walksIdle_.notify_all();
}

// The walk itself. It leaves through continueWalk, which unregisters on refusal, or through
// endWalk with the final save; the early return below is covered by the guard in startWalkLocked.
void WorkflowService::executeWorkflow(const Context& ctx, WorkflowInstance instance, const Workflow& workflow,
                                      const WalkTicket& ticket) {
  if (instance.Status != kInstanceRunning) return;
  const Graph graph(workflow);
  // A resumed instance goes on at its stored node; the start node is the fallback when none was
  // stored.
  std::string current = instance.CurrentNodeID.empty() ? startNodeOf(workflow) : std::string(instance.CurrentNodeID);
  // A workflow without nodes has nothing left to do.
  if (current.empty()) return endWalk(ticket, [&] { completeInstance(ctx, instance); });

  for (int steps = 0;; ++steps) {
    // Asked before the step limit, so a walk that was paused or cancelled stops as such instead of
    // being failed for its length.
    if (!continueWalk(ctx, ticket)) return;
    // Bounds graphs with cycles. With a limit of 3, nodes run at steps 0, 1 and 2 and the fourth
    // round fails the instance; a path of exactly three nodes completes in the third round and
    // never gets here. A resumed walk counts from 0 again.
    if (steps == limits_.maxWalkSteps)
      return endWalk(ticket, [&] {
        failInstance(ctx, instance, platform::sprintf("workflow exceeded maximum steps (%d)", limits_.maxWalkSteps));
      });
    const auto found = graph.nodes.find(current);
    // A branch target or an edge may name an ID that no node has.
    if (found == graph.nodes.end())
      return endWalk(ticket, [&] { failInstance(ctx, instance, "node not found: " + current); });
    const WorkflowNode& node = *found->second;

    const NodeResult result = executeNode(ctx, instance, node);
    // Stopped from outside (the server going down): the node's failure is
    // not the instance's, so nothing more is written.
    if (ctx.isDone()) return endWalk(ticket, {});
    if (!result) {
      const std::string& policy = node.Config.OnError;
      const std::string message = result.error().message();
      // Any other policy text, the empty one included, fails the instance.
      if (policy != "skip" && policy != "continue")
        return endWalk(ticket, [&] { failInstance(ctx, instance, message); });
      // The stored current node stays where the last success left it.
      writeOutcome(ctx, instance, node, policy == "skip" ? kExecSkipped : kExecWarning, std::nullopt, message);
      // No output is passed, so even a condition node is left by its edges here. If A succeeded
      // and B was skipped, the stored node is still B, and a pause before C runs makes a resume
      // start at B again.
      const std::string next = findNextNode(graph, node, std::nullopt);
      if (next.empty()) return endWalk(ticket, [&] { completeInstance(ctx, instance); });
      current = next;
      continue;
    }

    writeOutcome(ctx, instance, node, kExecCompleted, *result, "");
    const std::string next = findNextNode(graph, node, *result);
    if (next.empty()) return endWalk(ticket, [&] { completeInstance(ctx, instance); });
    // The position is advanced before the next round asks continueWalk, so a pause between two
    // nodes resumes at the node not yet run.
    instance.CurrentNodeID = next;
    instance.UpdatedAt = DateTime::now(*clock_);
    // The status is not written here: a pause or cancel made while the node
    // ran must survive this save.
    (void)stores_.instances->UpdateCurrentNode(ctx, instance);
    current = next;
  }
}

// Runs one node and keeps a record of the run: created as "running", then updated with the
// outcome. Failures come back as an error for the walk to judge by the node's OnError; this method
// does not touch the instance.
WorkflowService::NodeResult WorkflowService::executeNode(const Context& ctx, const WorkflowInstance& instance,
                                                         const WorkflowNode& node) {
  const DateTime started = DateTime::now(*clock_);
  NodeExecution record{.ID = platform::newUUIDv4(),
                       .InstanceID = instance.ID,
                       .NodeID = node.ID,
                       .NodeName = node.Name,
                       .NodeType = node.Type,
                       .Status = kExecRunning,
                       .StartedAt = started,
                       .CreatedAt = started};
  (void)stores_.executions->Create(ctx, record);

  const Peers& collaborators = peers_;
  NodeResult result = [&]() -> NodeResult {
    // A fault in an executor fails its node like an error: escaping the
    // walk would leave the instance "running" with nothing walking it.
    try {
      if (node.Type == "task") return executeTaskNode(ctx, instance, node, collaborators);
      if (node.Type == "skill") return executeSkillNode(ctx, instance, node, collaborators);
      if (node.Type == "condition") return executeConditionNode(instance, node);
      if (node.Type == "merge") return executeMergeNode(ctx, instance);
      if (node.Type == "approval") return executeApprovalNode(node);
      if (node.Type == "notify") return executeNotifyNode(instance, node);
      // An unknown type is an ordinary node failure, so "skip" and "continue" apply to it as well.
      return platform::fail(platform::errorf("unknown node type: %s", node.Type));
    } catch (const std::exception& e) {
      return platform::fail(Error(e.what()));
    } catch (...) {
      return platform::fail(Error("unknown fault"));
    }
  }();

  record.CompletedAt = DateTime::now(*clock_);
  if (!result) {
    record.Status = kExecFailed;
    record.Error = result.error().message();
  } else {
    record.Status = kExecCompleted;
    // The outer dereference takes the optional out of the result, the inner one the text out of
    // the optional.
    if (*result) record.Output = **result;
  }
  (void)stores_.executions->Update(ctx, record);
  return result;
}

// Hands the rendered prompt to the task queue and completes as soon as the task is accepted; it
// does not wait for the task to run. Without a queue the node still completes, with an empty
// taskId.
WorkflowService::NodeResult WorkflowService::executeTaskNode(const Context& ctx, const WorkflowInstance& instance,
                                                             const WorkflowNode& node, const Peers& peers) {
  const std::string prompt = renderTemplate(node.Config.TaskPrompt, variablesOf(instance));
  auto task = std::make_shared<model::Task>();
  task->ProjectID = instance.ProjectID;
  task->Type = node.Config.TaskType;
  // An object the agent runtime can read, whatever the prompt's text is.
  task->Payload = outputJson(nlohmann::json{{"description", prompt}});
  task->Priority = 0;
  if (peers.queue) {
    // The output below reads task->ID after this call, since no ID is assigned here. A refused
    // task fails the node.
    if (auto r = peers.queue->Enqueue(ctx, task); !r) return platform::fail(r.error());
  }
  return outputJson(nlohmann::json{{"nodeName", node.Name},
                                   {"prompt", prompt},
                                   {"status", "enqueued"},
                                   {"taskId", peers.queue ? task->ID : std::string()}});
}

WorkflowService::NodeResult WorkflowService::executeSkillNode(const Context& ctx, const WorkflowInstance& instance,
                                                              const WorkflowNode& node, const Peers& peers) {
  if (!peers.skills) return platform::fail(Error("skill system not available"));
  // An explicit ID wins over the name; the name is looked up only when the ID is empty, and the
  // first match is taken.
  std::string skillID = node.Config.SkillID;
  if (skillID.empty() && !node.Config.SkillName.empty()) {
    for (const auto& skill : peers.skills->List()) {
      if (skill->Name == node.Config.SkillName) {
        skillID = skill->ID;
        break;
      }
    }
  }
  // Also reached when a name was given but no listed skill bears it.
  if (skillID.empty()) return platform::fail(platform::errorf("skill not specified for node: %s", node.Name));

  skill::Params params;
  // Arguments are templates and arrive as strings: one that renders to 5 is passed as the text
  // "5", not as a number.
  for (const auto& [name, value] : node.Config.SkillArgs)
    params.emplace(name, Value(renderTemplate(value, variablesOf(instance))));
  // The arguments are the client's: the node works in the default workspace.
  auto result = peers.skills->Execute(skill::withCallRoot(ctx, skill::defaultWorkspace()), skillID, "execute", params);
  if (!result) return platform::fail(result.error());
  return platform::json::dumpJson(platform::json::toJson(*result));
}

// Takes the first branch that holds, so order matters: with "above 10" listed before "above 5", 12
// takes the first, 7 the second and 3 neither. Variables are put into the text before it is
// evaluated. The result is routing data that findNextNode reads back from the output.
WorkflowService::NodeResult WorkflowService::executeConditionNode(const WorkflowInstance& instance,
                                                                  const WorkflowNode& node) {
  for (const model::ConditionBranch& branch : node.Config.Conditions) {
    // A branch that cannot be evaluated is passed over like a false one.
    const auto holds = evaluateExpression(substituteVariables(branch.Expression, variablesOf(instance)));
    if (holds && *holds) return outputJson(nlohmann::json{{"branch", branch.Label}, {"next_node", branch.TargetID}});
  }
  // An empty next_node leaves the choice to the node's edges.
  return outputJson(nlohmann::json{{"branch", "default"}, {"next_node", ""}});
}

// Gathers the outputs stored so far for the instance, those of earlier walks included; it does not
// wait for anything. Its own record is still "running" at this point and is therefore left out.
WorkflowService::NodeResult WorkflowService::executeMergeNode(const Context& ctx, const WorkflowInstance& instance) {
  auto executions = stores_.executions->ListByInstance(ctx, instance.ID);
  if (!executions) return platform::fail(executions.error());
  Value::List collected;
  for (const NodeExecution& e : *executions) {
    if (e.Status != kExecCompleted || !e.Output) continue;
    // With exceptions turned off, bad JSON yields a discarded value, so one unreadable output is
    // passed over instead of failing the merge.
    const auto parsed = nlohmann::json::parse(*e.Output, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) continue;
    collected.push_back(platform::json::fromJson(parsed));
  }
  // Counted before the list is moved into the output, after which its size would no longer be
  // dependable.
  const auto count = static_cast<int64_t>(collected.size());
  const Value output(Value::Map{{"collected_results", Value(std::move(collected))}, {"count", Value(count)}});
  return platform::json::dumpJson(platform::json::toJson(output));
}

WorkflowService::NodeResult WorkflowService::executeApprovalNode(const WorkflowNode& node) {
  // Nobody is asked yet: every approval passes.
  nlohmann::json approvers = nullptr;
  // An empty list is reported as null, not as [].
  if (!node.Config.Approvers.empty()) approvers = node.Config.Approvers;
  return outputJson(nlohmann::json{{"approved", true},
                                   {"approvers", approvers},
                                   {"message", "Auto-approved (approval node placeholder)"}});
}

WorkflowService::NodeResult WorkflowService::executeNotifyNode(const WorkflowInstance& instance,
                                                               const WorkflowNode& node) {
  // Nothing is sent yet; the node reports what it would send.
  const Value::Map& vars = variablesOf(instance);
  // Message and target are templates filled from the instance's variables; the type is passed
  // through as configured.
  return outputJson(nlohmann::json{{"message", renderTemplate(node.Config.NotifyMessage, vars)},
                                   {"sent", true},
                                   {"target", renderTemplate(node.Config.NotifyTarget, vars)},
                                   {"type", node.Config.NotifyType}});
}

// Picks the successor; an empty result means the path ends. A condition node's chosen target comes
// first, then the first edge without a condition, then the first edge of all. Edge conditions are
// not evaluated here, just tested for being empty: with "x" -> B and "" -> C the walk goes to C,
// with "x" -> B and "y" -> C to B.
std::string WorkflowService::findNextNode(const Graph& graph, const WorkflowNode& node,
                                          const std::optional<std::string>& output) const {
  const auto group = graph.outgoing.find(node.ID);
  // Tested before the branch target, so a condition node without outgoing edges ends the path even
  // if a branch held.
  if (group == graph.outgoing.end() || group->second.empty()) return {};
  if (node.Type == "condition" && output) {
    // A branch's target need not be one of the node's edges.
    const auto decoded = nlohmann::json::parse(*output, nullptr, false);
    if (decoded.is_object()) {
      const auto next = decoded.find("next_node");
      if (next != decoded.end() && next->is_string() && !next->get_ref<const std::string&>().empty())
        return next->get<std::string>();
    }
  }
  for (const WorkflowEdge* edge : group->second)
    if (edge->Condition.empty()) return edge->TargetID;
  return group->second.front()->TargetID;
}

// Adds the walk's verdict on a node as a record of its own, beside the one executeNode keeps. For
// a tolerated failure that one says "failed" and this one "skipped" or "completed_with_warning". A
// failure that ends the instance gets no such record.
void WorkflowService::writeOutcome(const Context& ctx, const WorkflowInstance& instance, const WorkflowNode& node,
                                   const std::string& status, const std::optional<std::string>& output,
                                   const std::string& error) {
  NodeExecution record{.ID = platform::newUUIDv4(),
                       .InstanceID = instance.ID,
                       .NodeID = node.ID,
                       .NodeName = node.Name,
                       .NodeType = node.Type,
                       .Status = status,
                       .Error = error,
                       .CreatedAt = DateTime::now(*clock_)};
  if (output) record.Output = *output;
  (void)stores_.executions->Create(ctx, record);
}

// Called as the last save of endWalk, so walksMu_ is held. The write is conditional on "running",
// so that a pause or cancel stored during the last node is not overwritten.
void WorkflowService::completeInstance(const Context& ctx, WorkflowInstance& instance) {
  const DateTime now = DateTime::now(*clock_);
  instance.Status = kInstanceCompleted;
  instance.CompletedAt = now;
  instance.UpdatedAt = now;
  (void)stores_.instances->UpdateIfStatus(ctx, instance, kInstanceRunning);
}

// Counterpart of completeInstance with the same condition on the stored status; the message
// becomes the instance's error.
void WorkflowService::failInstance(const Context& ctx, WorkflowInstance& instance, const std::string& message) {
  const DateTime now = DateTime::now(*clock_);
  instance.Status = kInstanceFailed;
  instance.Error = message;
  instance.CompletedAt = now;
  instance.UpdatedAt = now;
  (void)stores_.instances->UpdateIfStatus(ctx, instance, kInstanceRunning);
}

Result<WorkflowInstance> WorkflowService::GetInstance(const Context& ctx, const std::string& instanceID) {
  auto instance = stores_.instances->GetByID(ctx, instanceID);
  if (!instance) return platform::fail(instance.error());
  // A failed read of the records is not reported: the instance is returned without them.
  if (auto executions = stores_.executions->ListByInstance(ctx, instanceID))
    instance->NodeExecutions = std::move(*executions);
  return instance;
}

Result<std::vector<WorkflowInstance>> WorkflowService::ListInstances(const Context& ctx, const std::string& workflowID,
                                                                     const std::string& projectID, int limit) {
  // The workflow filter wins when both are given; the project is then ignored.
  if (!workflowID.empty()) return stores_.instances->ListByWorkflow(ctx, workflowID, limit);
  if (!projectID.empty()) return stores_.instances->ListByProject(ctx, projectID, limit);
  // Neither filter: the instances without a status, which are none.
  return stores_.instances->ListByStatus(ctx, "", limit);
}

// Changes the stored status and does not interrupt a running node: the walk finishes it and stops
// at its next continueWalk.
Result<void> WorkflowService::PauseInstance(const Context& ctx, const std::string& instanceID) {
  return stores_.instances->UpdateStatus(ctx, instanceID, kInstancePaused);
}

// Stops the walk the same way a pause does, but for good, since ResumeInstance accepts nothing but
// "paused".
Result<void> WorkflowService::CancelInstance(const Context& ctx, const std::string& instanceID) {
  return stores_.instances->UpdateStatus(ctx, instanceID, kInstanceCancelled);
}

// Sets a paused instance running again and makes sure that one walk serves it. The lock is held
// from the status change to the start of the walk, so that an old walk cannot stop unnoticed in
// between and two resumes cannot both start one.
Result<void> WorkflowService::ResumeInstance(const Context& ctx, const std::string& instanceID) {
  auto instance = stores_.instances->GetByID(ctx, instanceID);
  if (!instance) return platform::fail(notFoundWhenMissing(instance.error()));
  if (instance->Status != kInstancePaused) return platform::fail(Error("instance is not paused"));

  std::lock_guard lock(walksMu_);
  // Only from "paused": a cancel stored since the read above stays.
  auto resumed = stores_.instances->UpdateStatusIf(ctx, instanceID, kInstanceRunning, kInstancePaused);
  if (!resumed) return platform::fail(resumed.error());
  if (!*resumed) return platform::fail(Error("instance is not paused"));
  // The copy was read as "paused", and executeWorkflow returns at once for an instance that is not
  // "running".
  instance->Status = kInstanceRunning;
  // A walk paused mid-node has not stopped yet; it sees "running" and goes on.
  if (walking_.contains(instanceID)) return {};
  // The new walk follows the workflow as fetched now, not the copy the earlier walk held, so the
  // stored node may be gone; the walk then fails the instance.
  auto workflow = GetWorkflow(ctx, instance->WorkflowID);
  if (!workflow) return {};
  startWalkLocked(std::move(*instance), std::move(*workflow));
  return {};
}

}  // namespace orbilune::service::workflow
