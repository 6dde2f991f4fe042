#pragma once
// The stored agents of a dev team, each with the ids of its skills; the
// /teams routes merge them with the team's configured members.

#include <memory>
#include <string>
#include <vector>

#include "pkg/platform/context.h"

namespace orbilune::repository {
class AgentRepository;
class AgentSkillRepository;
}  // namespace orbilune::repository

namespace orbilune::service::devteam {

struct StoredMember {
  std::string id;
  std::string name;
  std::string role;
  std::vector<std::string> skillIDs;
  int maxLoad = 0;
};

class TeamMembers {
 public:
  // agentSkills may be null: then no member has skills.
  TeamMembers(std::shared_ptr<repository::AgentRepository> agents,
              std::shared_ptr<repository::AgentSkillRepository> agentSkills);

  // Newest first. A failing query counts as nothing found.
  std::vector<StoredMember> Stored(const platform::Context& ctx, const std::string& teamID) const;

 private:
  const std::shared_ptr<repository::AgentRepository> agents_;
  const std::shared_ptr<repository::AgentSkillRepository> agentSkills_;
};

}  // namespace orbilune::service::devteam
