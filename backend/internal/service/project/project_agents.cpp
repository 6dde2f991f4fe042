/*
 * Manages which agents belong to a project. Listing, adding and removing one agent go straight to
 * the project-agent repository, while AddTeam combines all three stores: it copies the team from
 * the shared list, makes sure each chosen member has an agent record, then stores the pair.
 * Members are handled one by one, so a failure skips that member and leaves the earlier ones
 * stored.
 */
#include "internal/service/project/project_agents.h"

#include <utility>

#include "internal/config/dev_team_store.h"
#include "internal/repository/agent_repository.h"
#include "internal/repository/project_agent_repository.h"

namespace orbilune::service::project {

using platform::Context;
using platform::Result;

ProjectAgentService::ProjectAgentService(std::shared_ptr<repository::ProjectAgentRepository> projectAgents,
                                         std::shared_ptr<repository::AgentRepository> agents,
                                         std::shared_ptr<const config::DevTeamStore> teams)
    : projectAgents_(std::move(projectAgents)), agents_(std::move(agents)), teams_(std::move(teams)) {}

Result<std::vector<model::Agent>> ProjectAgentService::List(const Context& ctx, const std::string& projectID) const {
  return projectAgents_->GetAgentsByProject(ctx, projectID);
}

std::optional<int> ProjectAgentService::AddTeam(const Context& ctx, const std::string& projectID,
                                                const std::string& teamID, const std::string& memberID) const {
  // A copy, so no store call runs under the team list's lock.
  auto team = teams_->withRead([&teamID](const config::DevTeamsConfig& list) -> std::optional<config::DevTeam> {
    const config::DevTeam* found = list.GetTeam(teamID);
    if (!found) return std::nullopt;
    // found points into the list that the lock guards, so the team must be copied before the
    // callback returns.
    return *found;
  });
  if (!team) return std::nullopt;
  int added = 0;
  for (const config::TeamMember& member : team->Members) {
    // A memberID that is not in the team skips everyone and gives 0, which differs from the empty
    // result for an unknown team.
    if (!memberID.empty() && member.ID != memberID) continue;
    auto existing = agents_->GetByID(ctx, member.ID);
    // A failed lookup is treated like a missing record. A record that exists is left as it is, not
    // refreshed from the team.
    if (!existing || !*existing) {
      model::Agent agent{.ID = member.ID,
                         .Name = member.Name,
                         .RoleDescription = member.Duty,
                         .Status = "online",
                         .MaxLoad = static_cast<int>(member.MaxLoad)};
      // The record comes before the pair; if it can't be stored, the pair is not tried. With three
      // members and one such failure, the result is at most 2.
      if (!agents_->Create(ctx, agent)) continue;
    }
    if (projectAgents_->AddAgent(ctx, projectID, member.ID)) ++added;
  }
  return added;
}

Result<void> ProjectAgentService::AddAgent(const Context& ctx, const std::string& projectID,
                                           const std::string& agentID) const {
  return projectAgents_->AddAgent(ctx, projectID, agentID);
}

Result<void> ProjectAgentService::Remove(const Context& ctx, const std::string& projectID,
                                         const std::string& agentID) const {
  return projectAgents_->RemoveAgent(ctx, projectID, agentID);
}

}  // namespace orbilune::service::project
