/*
 * Creates the complete set of repositories over one database handle and returns them as shared
 * pointers in a single struct.
 */
#include "internal/repository/repositories.h"

namespace orbilune::repository {

// The designated initializers must stay in the order in which Repositories declares its members,
// or the code won't compile. A member left out here would be a null pointer, found only when it is
// used. The handle and clock are passed along by name and must not be moved in an early entry,
// since the later ones still need them. Only some factories take the clock; a repository made from
// db alone is not given this time source.
Repositories makeRepositories(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock) {
  return Repositories{
      .agents = NewAgentRepository(db, clock),
      .projects = NewProjectRepository(db, clock),
      .projectAgents = NewProjectAgentRepository(db, clock),
      .skills = NewSkillRepository(db, clock),
      .agentSkills = NewAgentSkillRepository(db),
      .experiences = NewExperienceRepository(db, clock),
      .sandboxFiles = NewSandboxFileRepository(db, clock),
      .artifacts = NewProjectArtifactRepository(db, clock),
      .keyValues = NewKeyValueRepository(db, clock),
      .tasks = NewTaskRepository(db, clock),
      .taskTemplates = NewTaskTemplateRepository(db, clock),
      .experienceLib = NewExperienceLibRepository(db, clock),
      .workflows = NewWorkflowRepository(db, clock),
      .workflowNodes = NewWorkflowNodeRepository(db),
      .workflowEdges = NewWorkflowEdgeRepository(db),
      .workflowInstances = NewWorkflowInstanceRepository(db, clock),
      .workflowAssignments = NewWorkflowAssignmentRepository(db),
      .nodeExecutions = NewWorkflowNodeExecutionRepository(db),
      .skillAudits = NewSkillAuditRepository(db),
      .skillPermissions = NewSkillPermissionRepository(db, clock),
      .skillTests = NewSkillTestRepository(db),
      .users = NewUserRepository(db),
      .workspaces = NewWorkspaceRepository(db),
      .authSessions = NewAuthSessionRepository(db),
      .subscriptions = NewSubscriptionRepository(db),
      .usageEvents = NewUsageEventRepository(db),
      .modelBindings = NewWorkspaceModelBindingRepository(db),
      .provisioning = NewWorkspaceProvisioningRepository(db),
      .trendItems = NewTrendItemRepository(db),
      .delivery = NewDeliveryRepository(db),
      .socialOps = NewSocialOpsRepository(db),
      .dashboard = NewDashboardRepository(db),
  };
}

}  // namespace orbilune::repository
