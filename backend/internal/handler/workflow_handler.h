#pragma once
// Workflows over HTTP: definitions with their nodes and edges, the fixed
// catalogues of categories and node types, instances (runs) and project
// assignments. Records
// come back as they are (no {"data": ...}), lists as bare arrays; request
// checks fail with an APIError body, other failures with {"error": text}.

#include <memory>

#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::service::workflow {
class WorkflowService;
}  // namespace orbilune::service::workflow

namespace orbilune::handler {

struct Services;

// The longest workflow or node name, and the longest category, in characters.
inline constexpr std::size_t kMaxWorkflowNameLength = 200;
inline constexpr std::size_t kMaxCategoryLength = 50;
// The most instances one workflow's list answers.
inline constexpr int kInstanceListLimit = 50;

class WorkflowHandler {
 public:
  explicit WorkflowHandler(std::shared_ptr<service::workflow::WorkflowService> service);

  // GET /api/workflows?category=&status= -> {"workflows": [...]}
  platform::Result<void> ListWorkflows(platform::http::Ctx& c) const;
  // POST /api/workflows -> 201, the workflow with its nodes and edges
  platform::Result<void> CreateWorkflow(platform::http::Ctx& c) const;
  // GET /api/workflows/categories, GET /api/workflows/node-types
  platform::Result<void> GetCategories(platform::http::Ctx& c) const;
  platform::Result<void> GetNodeTypes(platform::http::Ctx& c) const;
  // GET /api/workflows/:id -> {"edges": [...], "nodes": [...], "workflow": {...}}
  platform::Result<void> GetWorkflow(platform::http::Ctx& c) const;
  platform::Result<void> UpdateWorkflow(platform::http::Ctx& c) const;
  platform::Result<void> DeleteWorkflow(platform::http::Ctx& c) const;
  platform::Result<void> ActivateWorkflow(platform::http::Ctx& c) const;
  platform::Result<void> ArchiveWorkflow(platform::http::Ctx& c) const;

  platform::Result<void> ListNodes(platform::http::Ctx& c) const;
  platform::Result<void> CreateNode(platform::http::Ctx& c) const;
  platform::Result<void> UpdateNode(platform::http::Ctx& c) const;
  platform::Result<void> DeleteNode(platform::http::Ctx& c) const;
  platform::Result<void> ListEdges(platform::http::Ctx& c) const;
  platform::Result<void> CreateEdge(platform::http::Ctx& c) const;
  platform::Result<void> DeleteEdge(platform::http::Ctx& c) const;

  // POST /api/workflows/:id/instances -> 201, the instance as its walk
  // starts; the walk goes on in the service after the answer.
  platform::Result<void> StartInstance(platform::http::Ctx& c) const;
  // GET /api/workflows/:id/instances: newest first, at most kInstanceListLimit.
  platform::Result<void> ListInstances(platform::http::Ctx& c) const;
  // GET /api/workflows/instances/:instanceId: with its node executions.
  platform::Result<void> GetInstance(platform::http::Ctx& c) const;
  platform::Result<void> PauseInstance(platform::http::Ctx& c) const;
  platform::Result<void> ResumeInstance(platform::http::Ctx& c) const;
  platform::Result<void> CancelInstance(platform::http::Ctx& c) const;

  // POST /api/assignments: a second request for the same pair answers the first.
  platform::Result<void> AssignToProject(platform::http::Ctx& c) const;
  // GET /api/assignments?project_id=: that project's active ones, highest priority first.
  platform::Result<void> ListAssignments(platform::http::Ctx& c) const;
  // GET /api/projects/:projectId/workflows: every one of the project's.
  platform::Result<void> GetProjectAssignments(platform::http::Ctx& c) const;
  // DELETE /api/assignments/:id, the id being "<workflow id>_<project id>".
  platform::Result<void> RemoveAssignment(platform::http::Ctx& c) const;

 private:
  const std::shared_ptr<service::workflow::WorkflowService> service_;
};

std::shared_ptr<WorkflowHandler> NewWorkflowHandler(std::shared_ptr<service::workflow::WorkflowService> service);

void registerWorkflowRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
