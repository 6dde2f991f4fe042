#include "internal/repository/repositories.h"

namespace orbilune::repository {

Repositories makeRepositories(std::shared_ptr<platform::orm::Db> db) {
  return Repositories{
      .agents = NewAgentRepository(db),
      .projects = NewProjectRepository(db),
      .projectAgents = NewProjectAgentRepository(db),
      .skills = NewSkillRepository(db),
      .agentSkills = NewAgentSkillRepository(db),
      .experiences = NewExperienceRepository(db),
      .sandboxFiles = NewSandboxFileRepository(db),
      .artifacts = NewProjectArtifactRepository(db),
      .keyValues = NewKeyValueRepository(db),
      .tasks = NewTaskRepository(db),
  };
}

}  // namespace orbilune::repository
