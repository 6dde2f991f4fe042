#pragma once
// Workflows over their six stores: definitions (workflows, nodes, edges) and
// their assignments to projects. The service keeps nothing in memory and
// checks nothing: the routes check request bodies, the stores keep what
// they are given.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/node_config.h"
#include "internal/model/workflow.h"
#include "internal/model/workflow_assignment.h"
#include "internal/model/workflow_edge.h"
#include "internal/model/workflow_node.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/value.h"

namespace orbilune::repository {
class WorkflowRepository;
class WorkflowNodeRepository;
class WorkflowEdgeRepository;
class WorkflowInstanceRepository;
class WorkflowAssignmentRepository;
class WorkflowNodeExecutionRepository;
}  // namespace orbilune::repository

namespace orbilune::service {

inline constexpr int kDefaultNodeTimeout = 300;  // seconds, for nodes made with their workflow
inline constexpr int kDefaultNodeRetryCount = 3;

struct CreateWorkflowConfig {
  bool AutoStart = false;
  bool AllowParallel = false;
  std::optional<std::vector<model::WorkflowVariable>> Variables = std::nullopt;
};

// A node of a creation request; it receives its id from the service.
struct CreateNodeRequest {
  std::string Name;
  std::string Type;
  int PositionX = 0;
  int PositionY = 0;
  model::NodeConfig Config;
  int Timeout = 0;     // 0 gives kDefaultNodeTimeout inside CreateWorkflow
  int RetryCount = 0;  // 0 gives kDefaultNodeRetryCount inside CreateWorkflow
};

// Source and target are stored exactly as given.
struct CreateEdgeRequest {
  std::string SourceID;
  std::string TargetID;
  std::string Condition;
  std::string Label;
};

struct CreateWorkflowRequest {
  std::string Name;
  std::string Description;
  std::string Category;  // empty gives "general"
  CreateWorkflowConfig Config;
  std::vector<CreateNodeRequest> Nodes;
  std::vector<CreateEdgeRequest> Edges;
};

// Flags only ever switch on; variables replace the stored ones when not empty.
struct UpdateWorkflowConfig {
  bool AutoStart = false;
  bool AllowParallel = false;
  std::optional<std::vector<model::WorkflowVariable>> Variables = std::nullopt;
};

// Name, description and category always replace the stored ones; an empty
// status keeps the stored one.
struct UpdateWorkflowRequest {
  std::string Name;
  std::string Description;
  std::string Category;
  std::string Status;
  UpdateWorkflowConfig Config;
};

// The six stores, in the service's order.
struct WorkflowStores {
  std::shared_ptr<repository::WorkflowRepository> workflows;
  std::shared_ptr<repository::WorkflowNodeRepository> nodes;
  std::shared_ptr<repository::WorkflowEdgeRepository> edges;
  std::shared_ptr<repository::WorkflowInstanceRepository> instances;
  std::shared_ptr<repository::WorkflowAssignmentRepository> assignments;
  std::shared_ptr<repository::WorkflowNodeExecutionRepository> executions;
};

class WorkflowService {
 public:
  explicit WorkflowService(WorkflowStores stores,
                           std::shared_ptr<const platform::WallClock> clock = platform::systemClock());

  // Nothing is undone on a failure: what was created before it stays.
  platform::Result<model::Workflow> CreateWorkflow(const platform::Context& ctx, const CreateWorkflowRequest& req);
  // With its nodes and edges in the stores' order.
  platform::Result<model::Workflow> GetWorkflow(const platform::Context& ctx, const std::string& id);
  platform::Result<model::Workflow> UpdateWorkflow(const platform::Context& ctx, const std::string& id,
                                                   const UpdateWorkflowRequest& update);
  // Edges, nodes, assignments, then the workflow; instances and their
  // executions stay.
  platform::Result<void> DeleteWorkflow(const platform::Context& ctx, const std::string& id);
  // Without nodes and edges; an empty filter matches every value.
  platform::Result<std::vector<model::Workflow>> ListWorkflows(const platform::Context& ctx,
                                                               const std::string& category,
                                                               const std::string& status);
  // Neither checks that the workflow exists.
  platform::Result<void> ActivateWorkflow(const platform::Context& ctx, const std::string& id);
  platform::Result<void> ArchiveWorkflow(const platform::Context& ctx, const std::string& id);

  // config is a decoded JSON object; nullptr gives an empty configuration.
  // Timeout and retry count are kept as given, zeros included.
  platform::Result<model::WorkflowNode> CreateNode(const platform::Context& ctx, const std::string& workflowID,
                                                   const std::string& name, const std::string& type, int positionX,
                                                   int positionY, const platform::Value::Map* config, int timeout,
                                                   int retryCount);
  // An empty name keeps the stored one; a config (even an empty one)
  // replaces the whole stored one; timeout and retry count always replace.
  platform::Result<model::WorkflowNode> UpdateNode(const platform::Context& ctx, const std::string& workflowID,
                                                   const std::string& nodeID, const std::string& name,
                                                   const platform::Value::Map* config, int timeout, int retryCount);
  // Also deletes the edges that start or end at the node.
  platform::Result<void> DeleteNode(const platform::Context& ctx, const std::string& workflowID,
                                    const std::string& nodeID);
  platform::Result<std::vector<model::WorkflowNode>> GetNodes(const platform::Context& ctx,
                                                              const std::string& workflowID);
  platform::Result<std::vector<model::WorkflowEdge>> GetEdges(const platform::Context& ctx,
                                                              const std::string& workflowID);
  platform::Result<model::WorkflowEdge> CreateEdge(const platform::Context& ctx, const std::string& workflowID,
                                                   const std::string& sourceID, const std::string& targetID,
                                                   const std::string& condition, const std::string& label);
  platform::Result<void> DeleteEdge(const platform::Context& ctx, const std::string& workflowID,
                                    const std::string& edgeID);

  // A second assignment to the same project returns the first unchanged.
  platform::Result<model::WorkflowAssignment> AssignToProject(const platform::Context& ctx,
                                                              const std::string& workflowID,
                                                              const std::string& projectID, int priority);
  // Not being assigned is no error.
  platform::Result<void> UnassignFromProject(const platform::Context& ctx, const std::string& workflowID,
                                             const std::string& projectID);
  platform::Result<std::vector<model::WorkflowAssignment>> GetProjectAssignments(const platform::Context& ctx,
                                                                                 const std::string& projectID);
  // Active ones only, highest priority first.
  platform::Result<std::vector<model::WorkflowAssignment>> GetActiveAssignments(const platform::Context& ctx,
                                                                                const std::string& projectID);

 private:
  WorkflowStores stores_;
  std::shared_ptr<const platform::WallClock> clock_;
};

std::shared_ptr<WorkflowService> NewWorkflowService(WorkflowStores stores);

}  // namespace orbilune::service
