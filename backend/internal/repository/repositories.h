#pragma once
// Builds every core and task repository once over the shared handle.

#include <memory>

#include "internal/repository/agent_repository.h"
#include "internal/repository/agent_skill_repository.h"
#include "internal/repository/experience_repository.h"
#include "internal/repository/key_value_repository.h"
#include "internal/repository/project_agent_repository.h"
#include "internal/repository/project_artifact_repository.h"
#include "internal/repository/project_repository.h"
#include "internal/repository/sandbox_file_repository.h"
#include "internal/repository/skill_repository.h"
#include "internal/repository/task_repository.h"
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
};

// Every repository stamps times with clock.
Repositories makeRepositories(std::shared_ptr<platform::orm::Db> db,
                              std::shared_ptr<const platform::WallClock> clock = platform::systemClock());

}  // namespace orbilune::repository
