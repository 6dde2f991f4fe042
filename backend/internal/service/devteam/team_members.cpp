/*
 * Reads a team's agents from the repository and turns each into a plain record, with one further
 * query per agent for its skill ids. A missing agent repository or a failed query shortens the
 * result instead of reporting an error.
 */
#include "internal/service/devteam/team_members.h"

#include <utility>

#include "internal/repository/agent_repository.h"
#include "internal/repository/agent_skill_repository.h"

namespace orbilune::service::devteam {

TeamMembers::TeamMembers(std::shared_ptr<repository::AgentRepository> agents,
                         std::shared_ptr<repository::AgentSkillRepository> agentSkills)
    : agents_(std::move(agents)), agentSkills_(std::move(agentSkills)) {}

std::vector<StoredMember> TeamMembers::Stored(const platform::Context& ctx, const std::string& teamID) const {
  std::vector<StoredMember> out;
  if (!agents_) return out;
  auto stored = agents_->GetByTeamID(ctx, teamID);
  if (!stored) return out;
  for (const auto& a : *stored) {
    StoredMember m{.id = a.ID, .name = a.Name, .role = a.RoleDescription, .maxLoad = a.MaxLoad};
    if (agentSkills_) {
      // A failed skill query leaves this member in the result with no skill ids.
      if (auto skills = agentSkills_->GetSkillsByAgent(ctx, a.ID)) {
        for (const auto& s : *skills) m.skillIDs.push_back(s.ID);
      }
    }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace orbilune::service::devteam
