/*
 * Turns requests into rows for the workflow, node, edge and assignment stores, giving each new row
 * a fresh UUID and reading times from the injected clock. CreateWorkflow and UpdateWorkflow write
 * first and then answer through GetWorkflow, so the caller sees what the stores hold; the other
 * creating calls return the struct they built. An operation on several rows is a run of separate
 * store calls, so their order decides what is left when one of them fails. Store errors go up
 * unchanged, except that CreateWorkflow adds text to those of its writes and the two updates pass
 * a failed lookup through notFoundWhenMissing.
 */
#include "internal/service/workflow/workflow_service.h"

#include <utility>

#include "internal/errors/refusal.h"
#include "internal/model/datetime.h"
#include "internal/repository/workflow_assignment_repository.h"
#include "internal/repository/workflow_edge_repository.h"
#include "internal/repository/workflow_instance_repository.h"
#include "internal/repository/workflow_node_execution_repository.h"
#include "internal/repository/workflow_node_repository.h"
#include "internal/repository/workflow_repository.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/text.h"

namespace orbilune::service::workflow {

using model::DateTime;
using model::Workflow;
using model::WorkflowAssignment;
using model::WorkflowEdge;
using model::WorkflowNode;
using platform::Context;
using platform::Error;
using platform::Result;

namespace {

// Applied by CreateWorkflow only; UpdateWorkflow stores an empty category as it comes.
constexpr const char* kDefaultCategory = "general";

// The configuration decoded as far as it goes: a value of the wrong kind
// leaves its key empty rather than refusing the node.
model::NodeConfig nodeConfigFrom(const platform::Value::Map* config) {
  // Takes only the config member of the decoder's answer, so CreateNode and UpdateNode get no sign
  // that a key was left empty.
  return model::NodeConfigFromMap(config).config;
}

}  // namespace

Error WorkflowService::notFoundWhenMissing(const Error& err) {
  if (!platform::is(err, platform::orm::ErrRecordNotFound())) return err;
  // The message goes in twice, as the refusal's text and as the new error's own. Passing err as
  // the cause keeps the store's error in the chain for callers that still test for it.
  return Error::typed(errors::Refusal{.kind = errors::RefusalKind::NotFound, .text = err.message()}, err.message(),
                      err);
}

// The logger goes to the walk group alone; the service keeps none for itself. Members are
// initialised in the order the class declares them, so walks_ has to stay last there and here: it
// is then built after, and destroyed before, the state its walks use.
WorkflowService::WorkflowService(WorkflowStores stores, std::shared_ptr<const platform::WallClock> clock,
                                 platform::Logger logger, WorkflowEngineLimits limits, WorkflowPeers peers)
    : stores_(std::move(stores)),
      clock_(platform::requireClock(std::move(clock), "WorkflowService")),
      limits_(limits),
      peers_(std::move(peers)),
      walks_(std::move(logger)) {}

// Writes the workflow row, then the nodes, then the edges, and stops at the first failure. The
// workflow's id is made here before any write, because every node and edge row has to carry it.
Result<Workflow> WorkflowService::CreateWorkflow(const Context& ctx, const CreateWorkflowRequest& req) {
  // Read once, so the workflow and all its nodes carry the same creation and update time.
  const DateTime now = DateTime::now(*clock_);
  // A new workflow is a draft whatever the request holds. StartInstance takes active workflows
  // only, so ActivateWorkflow or an update with a status has to come first.
  Workflow workflow{.ID = platform::newUUIDv4(),
                    .Name = req.Name,
                    .Description = req.Description,
                    .Category = req.Category.empty() ? kDefaultCategory : req.Category,
                    .Version = 1,
                    .Status = model::kWorkflowDraft,
                    .Config = {.AutoStart = req.Config.AutoStart,
                               .AllowParallel = req.Config.AllowParallel,
                               .Variables = req.Config.Variables},
                    .CreatedAt = now,
                    .UpdatedAt = now};
  // A failure here leaves nothing behind, as no node or edge has been written yet.
  if (auto r = stores_.workflows->Create(ctx, workflow); !r)
    return platform::fail(Error("failed to create workflow: " + r.error().message(), r.error()));

  // Counted by index because the error names the position, from 0: if the second of three nodes
  // fails, the text says "failed to create node 1", the workflow and node 0 stay stored, and no
  // edge is written.
  for (size_t i = 0; i < req.Nodes.size(); ++i) {
    // Works on a copy, since the request is const. Id, workflow and times set by the caller are
    // overwritten; the other fields are stored as they came, apart from the zeros replaced below.
    WorkflowNode node = req.Nodes[i];
    node.ID = platform::newUUIDv4();
    node.WorkflowID = workflow.ID;
    // Exactly 0 counts as not given: 0 becomes 300, while 45 stays 45. CreateNode has no such
    // step, so the same 0 is stored as 0 there.
    if (node.Timeout == 0) node.Timeout = kDefaultNodeTimeout;
    // A count of 0 becomes 3 here too, so a node that is to have no retries needs an UpdateNode
    // call with 0 afterwards.
    if (node.RetryCount == 0) node.RetryCount = kDefaultNodeRetryCount;
    node.CreatedAt = now;
    node.UpdatedAt = now;
    if (auto r = stores_.nodes->Create(ctx, node); !r)
      return platform::fail(
          Error("failed to create node " + std::to_string(i) + ": " + r.error().message(), r.error()));
  }

  // Taken by value for the same reason as the nodes. Edges get an id and a workflow but no times.
  for (WorkflowEdge edge : req.Edges) {
    edge.ID = platform::newUUIDv4();
    edge.WorkflowID = workflow.ID;
    if (auto r = stores_.edges->Create(ctx, edge); !r)
      return platform::fail(Error("failed to create edge: " + r.error().message(), r.error()));
  }
  // An error from this read reaches the caller although every row is already stored; calling again
  // would make a second workflow under a new id.
  return GetWorkflow(ctx, workflow.ID);
}

// Puts one workflow together from three reads. A failure in any of them gives the error and no
// partial workflow, and a missing row comes back as the store's own error, not as the refusal the
// updates give.
Result<Workflow> WorkflowService::GetWorkflow(const Context& ctx, const std::string& id) {
  auto workflow = stores_.workflows->GetByID(ctx, id);
  if (!workflow) return platform::fail(workflow.error());
  auto nodes = stores_.nodes->ListByWorkflow(ctx, id);
  if (!nodes) return platform::fail(nodes.error());
  workflow->Nodes = std::move(*nodes);
  auto edges = stores_.edges->ListByWorkflow(ctx, id);
  if (!edges) return platform::fail(edges.error());
  workflow->Edges = std::move(*edges);
  return workflow;
}

// Reads the stored row, changes it and writes it back whole, so what the request cannot carry,
// such as Version and CreatedAt, keeps its stored value.
Result<Workflow> WorkflowService::UpdateWorkflow(const Context& ctx, const std::string& id,
                                                 const UpdateWorkflowRequest& update) {
  auto workflow = stores_.workflows->GetByID(ctx, id);
  if (!workflow) return platform::fail(notFoundWhenMissing(workflow.error()));
  workflow->Name = update.Name;
  workflow->Description = update.Description;
  workflow->Category = update.Category;
  workflow->UpdatedAt = DateTime::now(*clock_);
  // Stored without a check against the known statuses, so an update can activate or archive a
  // workflow as well.
  if (!update.Status.empty()) workflow->Status = update.Status;
  if (update.Config.AutoStart) workflow->Config.AutoStart = true;
  if (update.Config.AllowParallel) workflow->Config.AllowParallel = true;
  // The list is replaced as a whole, not merged: three stored variables and an update with one
  // leave one. Absent and empty lists both keep the stored ones, so an update cannot clear them.
  if (update.Config.Variables && !update.Config.Variables->empty())
    workflow->Config.Variables = update.Config.Variables;
  if (auto r = stores_.workflows->Update(ctx, *workflow); !r) return platform::fail(r.error());
  return GetWorkflow(ctx, id);
}

// The workflow's own row goes last: after a failure midway it is still there, and the delete can
// be repeated with the same id. Rows deleted before the failure stay deleted.
Result<void> WorkflowService::DeleteWorkflow(const Context& ctx, const std::string& id) {
  if (auto r = stores_.edges->DeleteByWorkflow(ctx, id); !r) return r;
  if (auto r = stores_.nodes->DeleteByWorkflow(ctx, id); !r) return r;
  if (auto r = stores_.assignments->DeleteByWorkflow(ctx, id); !r) return r;
  return stores_.workflows->Delete(ctx, id);
}

Result<std::vector<Workflow>> WorkflowService::ListWorkflows(const Context& ctx, const std::string& category,
                                                             const std::string& status) {
  return stores_.workflows->List(ctx, category, status);
}

platform::json::RowsJson WorkflowService::ListWorkflowsJson(const Context& ctx, const std::string& category,
                                                            const std::string& status, std::string into,
                                                            platform::json::Escaping escaping) {
  return stores_.workflows->ListJson(ctx, category, status, std::move(into), escaping);
}

// Writes the status without reading the present one, so this layer lets an archived workflow
// become active again just as it does a draft.
Result<void> WorkflowService::ActivateWorkflow(const Context& ctx, const std::string& id) {
  return stores_.workflows->UpdateStatus(ctx, id, model::kWorkflowActive);
}

Result<void> WorkflowService::ArchiveWorkflow(const Context& ctx, const std::string& id) {
  return stores_.workflows->UpdateStatus(ctx, id, model::kWorkflowArchived);
}

Result<WorkflowNode> WorkflowService::CreateNode(const Context& ctx, const std::string& workflowID,
                                                 const std::string& name, const std::string& type, int positionX,
                                                 int positionY, const platform::Value::Map* config, int timeout,
                                                 int retryCount) {
  // One reading for both fields, so a new node has equal creation and update times.
  const DateTime now = DateTime::now(*clock_);
  WorkflowNode node{.ID = platform::newUUIDv4(),
                    .WorkflowID = workflowID,
                    .Name = name,
                    .Type = type,
                    .PositionX = positionX,
                    .PositionY = positionY,
                    .Config = nodeConfigFrom(config),
                    .Timeout = timeout,
                    .RetryCount = retryCount,
                    .CreatedAt = now,
                    .UpdatedAt = now};
  if (auto r = stores_.nodes->Create(ctx, node); !r) return platform::fail(r.error());
  return node;
}

// Changes the stored node in place. Its type, position and workflow have no way in here and stay
// as they are.
Result<WorkflowNode> WorkflowService::UpdateNode(const Context& ctx, const std::string& /*workflowID*/,
                                                 const std::string& nodeID, const std::string& name,
                                                 const platform::Value::Map* config, int timeout, int retryCount) {
  auto node = stores_.nodes->GetByID(ctx, nodeID);
  if (!node) return platform::fail(notFoundWhenMissing(node.error()));
  if (!name.empty()) node->Name = name;
  // Only a null pointer means "keep". Replacing is not merging: a stored key that the new map
  // lacks is gone afterwards.
  if (config) node->Config = nodeConfigFrom(config);
  // There is no value for "keep" here, unlike the name: a caller changing only the name must pass
  // the current timeout and retry count again, or they are overwritten.
  node->Timeout = timeout;
  node->RetryCount = retryCount;
  node->UpdatedAt = DateTime::now(*clock_);
  if (auto r = stores_.nodes->Update(ctx, *node); !r) return platform::fail(r.error());
  return node;
}

Result<void> WorkflowService::DeleteNode(const Context& ctx, const std::string& workflowID,
                                         const std::string& nodeID) {
  // Listed before anything is deleted, so a failure here leaves the node and its edges untouched.
  auto edges = stores_.edges->ListByWorkflow(ctx, workflowID);
  if (!edges) return platform::fail(edges.error());
  for (const WorkflowEdge& e : *edges) {
    // A leftover edge only points at nothing; the node itself still goes.
    if (e.SourceID == nodeID || e.TargetID == nodeID) (void)stores_.edges->Delete(ctx, e.ID);
  }
  // The answer is that of the node's own deletion, whatever became of the edges.
  return stores_.nodes->Delete(ctx, nodeID);
}

Result<std::vector<WorkflowNode>> WorkflowService::GetNodes(const Context& ctx, const std::string& workflowID) {
  return stores_.nodes->ListByWorkflow(ctx, workflowID);
}

Result<std::vector<WorkflowEdge>> WorkflowService::GetEdges(const Context& ctx, const std::string& workflowID) {
  return stores_.edges->ListByWorkflow(ctx, workflowID);
}

Result<WorkflowEdge> WorkflowService::CreateEdge(const Context& ctx, const std::string& workflowID,
                                                 const std::string& sourceID, const std::string& targetID,
                                                 const std::string& condition, const std::string& label) {
  // Neither end is looked up, so the ids are stored even when no node has them.
  WorkflowEdge edge{.ID = platform::newUUIDv4(),
                    .WorkflowID = workflowID,
                    .SourceID = sourceID,
                    .TargetID = targetID,
                    .Condition = condition,
                    .Label = label};
  if (auto r = stores_.edges->Create(ctx, edge); !r) return platform::fail(r.error());
  return edge;
}

Result<void> WorkflowService::DeleteEdge(const Context& ctx, const std::string& /*workflowID*/,
                                         const std::string& edgeID) {
  return stores_.edges->Delete(ctx, edgeID);
}

Result<WorkflowAssignment> WorkflowService::AssignToProject(const Context& ctx, const std::string& workflowID,
                                                            const std::string& projectID, int priority) {
  // A listing that fails only means a second row may be made.
  if (auto existing = stores_.assignments->ListByWorkflow(ctx, workflowID)) {
    // The found row wins over the arguments: a project assigned with priority 1 and assigned again
    // with 5 gets the row with 1 back, and a row that is not active is returned as it is.
    for (const WorkflowAssignment& a : *existing)
      if (a.ProjectID == projectID) return a;
  }
  const DateTime now = DateTime::now(*clock_);
  WorkflowAssignment assignment{.ID = platform::newUUIDv4(),
                                .WorkflowID = workflowID,
                                .ProjectID = projectID,
                                .IsActive = true,
                                .Priority = priority,
                                .CreatedAt = now,
                                .UpdatedAt = now};
  if (auto r = stores_.assignments->Create(ctx, assignment); !r) return platform::fail(r.error());
  return assignment;
}

Result<void> WorkflowService::UnassignFromProject(const Context& ctx, const std::string& workflowID,
                                                  const std::string& projectID) {
  auto existing = stores_.assignments->ListByWorkflow(ctx, workflowID);
  // Unlike in AssignToProject, a failed listing has to be an error: going on would report success
  // with the assignment still in place.
  if (!existing) return platform::fail(existing.error());
  for (const WorkflowAssignment& a : *existing)
    if (a.ProjectID == projectID) return stores_.assignments->Delete(ctx, a.ID);
  return {};
}

Result<std::vector<WorkflowAssignment>> WorkflowService::GetProjectAssignments(const Context& ctx,
                                                                               const std::string& projectID) {
  return stores_.assignments->ListByProject(ctx, projectID);
}

Result<std::vector<WorkflowAssignment>> WorkflowService::GetActiveAssignments(const Context& ctx,
                                                                              const std::string& projectID) {
  return stores_.assignments->GetActiveByProject(ctx, projectID);
}

// Leaves limits and peers at their defaults, so a service made here stops a walk at 1000 steps and
// has neither skill registry nor task queue. Other values need the constructor.
std::shared_ptr<WorkflowService> NewWorkflowService(WorkflowStores stores, std::shared_ptr<const platform::WallClock> clock,
                                                    platform::Logger logger) {
  return std::make_shared<WorkflowService>(std::move(stores), std::move(clock), std::move(logger));
}

}  // namespace orbilune::service::workflow
