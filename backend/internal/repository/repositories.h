#pragma once
// Builds every repository once over the shared handle.

#include <memory>

#include "internal/repository/agent_repository.h"
#include "internal/repository/agent_skill_repository.h"
#include "internal/repository/auth_session_repository.h"
#include "internal/repository/dashboard_repository.h"
#include "internal/repository/delivery_repository.h"
#include "internal/repository/experience_lib_repository.h"
#include "internal/repository/experience_repository.h"
#include "internal/repository/key_value_repository.h"
#include "internal/repository/project_agent_repository.h"
#include "internal/repository/project_artifact_repository.h"
#include "internal/repository/project_repository.h"
#include "internal/repository/sandbox_file_repository.h"
#include "internal/repository/skill_audit_repository.h"
#include "internal/repository/skill_permission_repository.h"
#include "internal/repository/skill_repository.h"
#include "internal/repository/skill_test_repository.h"
#include "internal/repository/social_ops_repository.h"
#include "internal/repository/subscription_repository.h"
#include "internal/repository/task_repository.h"
#include "internal/repository/task_template_repository.h"
#include "internal/repository/trend_item_repository.h"
#include "internal/repository/usage_event_repository.h"
#include "internal/repository/user_repository.h"
#include "internal/repository/workflow_assignment_repository.h"
#include "internal/repository/workflow_edge_repository.h"
#include "internal/repository/workflow_instance_repository.h"
#include "internal/repository/workflow_node_execution_repository.h"
#include "internal/repository/workflow_node_repository.h"
#include "internal/repository/workflow_repository.h"
#include "internal/repository/workspace_model_binding_repository.h"
#include "internal/repository/workspace_provisioning_repository.h"
#include "internal/repository/workspace_repository.h"
#include "pkg/platform/clock.h"

namespace orbilune::repository {

struct Repositories {
  std::shared_ptr<AgentRepository> agents;
  std::shared_ptr<ProjectRepository> projects;
  std::shared_ptr<ProjectAgentRepository> projectAgents;
  std::shared_ptr<SkillRepository> skills;
  std::shared_ptr<AgentSkillRepository> agentSkills;
  std::shared_ptr<ExperienceRepository> experiences;
  std::shared_ptr<SandboxFileRepository> sandboxFiles;
  std::shared_ptr<ProjectArtifactRepository> artifacts;
  std::shared_ptr<KeyValueRepository> keyValues;
  std::shared_ptr<TaskRepository> tasks;
  std::shared_ptr<TaskTemplateRepository> taskTemplates;
  std::shared_ptr<ExperienceLibRepository> experienceLib;
  // Over the tables of the workflow file migration; without it every call fails.
  std::shared_ptr<WorkflowRepository> workflows;
  std::shared_ptr<WorkflowNodeRepository> workflowNodes;
  std::shared_ptr<WorkflowEdgeRepository> workflowEdges;
  std::shared_ptr<WorkflowInstanceRepository> workflowInstances;
  std::shared_ptr<WorkflowAssignmentRepository> workflowAssignments;
  std::shared_ptr<WorkflowNodeExecutionRepository> nodeExecutions;
  // The skill guards' and the skill tester's tables.
  std::shared_ptr<SkillAuditRepository> skillAudits;
  std::shared_ptr<SkillPermissionRepository> skillPermissions;
  std::shared_ptr<SkillTestRepository> skillTests;
  // The workspace API's accounts, workspaces with their memberships,
  // sessions, subscriptions, usage and model bindings; their callers stamp
  // the times.
  std::shared_ptr<UserRepository> users;
  std::shared_ptr<WorkspaceRepository> workspaces;
  std::shared_ptr<AuthSessionRepository> authSessions;
  std::shared_ptr<SubscriptionRepository> subscriptions;
  std::shared_ptr<UsageEventRepository> usageEvents;
  std::shared_ptr<WorkspaceModelBindingRepository> modelBindings;
  // New workspaces with everything they own, and sign-ups, in one transaction each.
  std::shared_ptr<WorkspaceProvisioningRepository> provisioning;
  // The workspaces' trends.
  std::shared_ptr<TrendItemRepository> trendItems;
  // Brands, plans, assets, accounts, publish jobs and metrics as the
  // delivery services read and write them.
  std::shared_ptr<DeliveryRepository> delivery;
  // The figures and lists of the social operations console and the dashboard.
  std::shared_ptr<SocialOpsRepository> socialOps;
  std::shared_ptr<DashboardRepository> dashboard;
};

// Every repository stamps times with clock.
Repositories makeRepositories(std::shared_ptr<platform::orm::Db> db,
                              std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
