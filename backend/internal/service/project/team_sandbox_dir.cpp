/*
 * Looks up the configured sandbox directory of the team that the project's first agent belongs to,
 * giving an empty string whenever a step finds nothing.
 */
#include "internal/service/project/team_sandbox_dir.h"

#include "internal/config/dev_team_store.h"
#include "internal/repository/project_agent_repository.h"

namespace orbilune::service::project {

std::string teamSandboxDirOf(const platform::Context& ctx, repository::ProjectAgentRepository& projectAgents,
                             const config::DevTeamStore& teams, const std::string& projectID) {
  auto agents = projectAgents.GetAgentsByProject(ctx, projectID);
  if (!agents || agents->empty() || agents->front().TeamID.empty()) return {};
  const std::string& teamID = agents->front().TeamID;
  // The callback returns a copy of the string, so the result does not point into the team list
  // once withRead is over.
  return teams.withRead([&teamID](const config::DevTeamsConfig& list) {
    const config::DevTeam* team = list.GetTeam(teamID);
    return team ? team->SandboxDir : std::string();
  });
}

}  // namespace orbilune::service::project
