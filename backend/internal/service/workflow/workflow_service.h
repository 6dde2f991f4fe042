#pragma once
// Workflows over their six stores: definitions (workflows, nodes, edges),
// their assignments to projects, and the engine that walks an instance's
// graph node by node in the background. The definition side keeps nothing
// in memory and checks nothing: the routes check request bodies, the
// stores keep what they are given.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/node_config.h"
#include "internal/model/workflow.h"
#include "internal/model/workflow_assignment.h"
#include "internal/model/workflow_edge.h"
#include "internal/model/workflow_instance.h"
#include "internal/model/workflow_node.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/json/row_json.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/task_group.h"
#include "pkg/platform/value.h"

namespace orbilune::repository {
class WorkflowRepository;
class WorkflowNodeRepository;
class WorkflowEdgeRepository;
class WorkflowInstanceRepository;
class WorkflowAssignmentRepository;
class WorkflowNodeExecutionRepository;
}  // namespace orbilune::repository

namespace orbilune::service::skill {
class SkillSystem;
}  // namespace orbilune::service::skill

namespace orbilune::service::task {
class TaskQueue;
}  // namespace orbilune::service::task

namespace orbilune::service::workflow {

inline constexpr int kDefaultNodeTimeout = 300;  // seconds, for nodes made with their workflow
inline constexpr int kDefaultNodeRetryCount = 3;
// Node runs one walk may make before it fails the instance: a cycle of
// succeeding nodes would otherwise loop for ever.
inline constexpr int kMaxWalkSteps = 1000;

struct WorkflowEngineLimits {
  int maxWalkSteps = kMaxWalkSteps;
};

// What skill and task nodes run through, both optional: without a registry
// skill nodes fail, without a queue task nodes store no task. The server
// gives neither.
struct WorkflowPeers {
  std::shared_ptr<skill::SkillSystem> skills;
  std::shared_ptr<task::TaskQueue> queue;
};

struct CreateWorkflowConfig {
  bool AutoStart = false;
  bool AllowParallel = false;
  std::optional<std::vector<model::WorkflowVariable>> Variables = std::nullopt;
};

// A node of a creation request: the node's own fields; it receives its id,
// its workflow and its times from the service, and a timeout or retry count
// of 0 gives kDefaultNodeTimeout or kDefaultNodeRetryCount.
using CreateNodeRequest = model::WorkflowNode;

// An edge of a creation request: the edge's own fields, source and target
// stored exactly as given; its id and workflow come from the service.
using CreateEdgeRequest = model::WorkflowEdge;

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
                           std::shared_ptr<const platform::WallClock> clock,
                           platform::Logger logger = {}, WorkflowEngineLimits limits = {},
                           WorkflowPeers peers = {});
  // Cancels the walks still running and waits for them.
  ~WorkflowService();
  WorkflowService(const WorkflowService&) = delete;
  WorkflowService& operator=(const WorkflowService&) = delete;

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
  // The same list as its JSON array (with escaping) appended to into, for an answer.
  platform::json::RowsJson ListWorkflowsJson(const platform::Context& ctx, const std::string& category,
                                             const std::string& status, std::string into,
                                             platform::json::Escaping escaping);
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

  // The engine. StartInstance creates a "running" instance of an active
  // workflow and walks it in the background; the answer comes at once.
  platform::Result<model::WorkflowInstance> StartInstance(const platform::Context& ctx, const std::string& workflowID,
                                                          const std::string& projectID,
                                                          const model::VariableMap& variables);
  // With its node executions, oldest first, when they can be listed.
  platform::Result<model::WorkflowInstance> GetInstance(const platform::Context& ctx, const std::string& instanceID);
  // A workflow's instances, else a project's, newest first; a limit above 0
  // caps the list.
  platform::Result<std::vector<model::WorkflowInstance>> ListInstances(const platform::Context& ctx,
                                                                       const std::string& workflowID,
                                                                       const std::string& projectID, int limit);
  // Pause and cancel write the stored status without looking at it; a walk
  // stops before its next node once the status is no longer "running".
  platform::Result<void> PauseInstance(const platform::Context& ctx, const std::string& instanceID);
  // Only a "paused" instance; its walk goes on from its current node.
  platform::Result<void> ResumeInstance(const platform::Context& ctx, const std::string& instanceID);
  platform::Result<void> CancelInstance(const platform::Context& ctx, const std::string& instanceID);

  // Blocks until no walk runs, including walks started while it waits.
  void WaitForWalks();
  // Cancels every walk and waits for them; later starts walk nothing.
  // Idempotent; the destructor calls it.
  void Shutdown();

 private:
  using Peers = WorkflowPeers;
  struct Graph;
  // A failure whose chain holds the stores' missing row is a not-found
  // refusal with the same text (and err as its cause); any other as it is.
  static platform::Error notFoundWhenMissing(const platform::Error& err);
  // One walk: its instance and the number it was registered under, so a
  // walk that has ended never unregisters a later one of the same instance.
  struct WalkTicket {
    std::string instanceID;
    std::uint64_t number = 0;
  };
  // A node's output (JSON text, when it has one) or its error.
  using NodeResult = platform::Result<std::optional<std::string>>;

  // Registers and spawns a walk; nothing when the service is shutting
  // down. The caller holds walksMu_.
  void startWalkLocked(model::WorkflowInstance instance, model::Workflow workflow);
  void executeWorkflow(const platform::Context& ctx, model::WorkflowInstance instance,
                       const model::Workflow& workflow, const WalkTicket& ticket);
  // Whether the walk goes on to its next node: the stored status is still
  // "running" (or cannot be read) and the walk is not cancelled. A false
  // answer unregisters the walk in the same step.
  bool continueWalk(const platform::Context& ctx, const WalkTicket& ticket);
  // Runs lastSave (if any) and unregisters the walk, as one step against
  // ResumeInstance.
  void endWalk(const WalkTicket& ticket, const std::function<void()>& lastSave);
  NodeResult executeNode(const platform::Context& ctx, const model::WorkflowInstance& instance,
                         const model::WorkflowNode& node);
  NodeResult executeTaskNode(const platform::Context& ctx, const model::WorkflowInstance& instance,
                             const model::WorkflowNode& node, const Peers& peers);
  NodeResult executeSkillNode(const platform::Context& ctx, const model::WorkflowInstance& instance,
                              const model::WorkflowNode& node, const Peers& peers);
  NodeResult executeConditionNode(const model::WorkflowInstance& instance, const model::WorkflowNode& node);
  NodeResult executeMergeNode(const platform::Context& ctx, const model::WorkflowInstance& instance);
  NodeResult executeApprovalNode(const model::WorkflowNode& node);
  NodeResult executeNotifyNode(const model::WorkflowInstance& instance, const model::WorkflowNode& node);
  std::string findNextNode(const Graph& graph, const model::WorkflowNode& node,
                           const std::optional<std::string>& output) const;
  void writeOutcome(const platform::Context& ctx, const model::WorkflowInstance& instance,
                    const model::WorkflowNode& node, const std::string& status,
                    const std::optional<std::string>& output, const std::string& error);
  // Both save only while the stored status is still "running", so a pause
  // or cancel made meanwhile stays.
  void completeInstance(const platform::Context& ctx, model::WorkflowInstance& instance);
  void failInstance(const platform::Context& ctx, model::WorkflowInstance& instance, const std::string& message);
  WorkflowStores stores_;
  std::shared_ptr<const platform::WallClock> clock_;
  const WorkflowEngineLimits limits_;

  const Peers peers_;

  // Held across the status read or write that decides whether a walk goes
  // on (continueWalk, endWalk, ResumeInstance), so a resume either finds
  // the walk still registered or starts a new one; never both, never none.
  std::mutex walksMu_;  // guards walking_ and lastWalk_
  std::map<std::string, std::uint64_t> walking_;  // instance id -> its live walk
  std::uint64_t lastWalk_ = 0;
  std::condition_variable walksIdle_;

  // Last: the walks end before the state above goes.
  platform::TaskGroup walks_;
};

std::shared_ptr<WorkflowService> NewWorkflowService(WorkflowStores stores, std::shared_ptr<const platform::WallClock> clock,
                                                    platform::Logger logger = {});

}  // namespace orbilune::service::workflow
