#pragma once
// Which agents take part in a project: one pair (project, agent) each. A
// dev team's members join in one call, each given an agent record when it
// has none. Nothing here checks that the project exists.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/agent.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::config {
class DevTeamStore;
}
namespace orbilune::repository {
class AgentRepository;
class ProjectAgentRepository;
}  // namespace orbilune::repository

namespace orbilune::service::project {

class ProjectAgentService {
 public:
  // teams: the one shared dev-team list, read under its read lock.
  ProjectAgentService(std::shared_ptr<repository::ProjectAgentRepository> projectAgents,
                      std::shared_ptr<repository::AgentRepository> agents,
                      std::shared_ptr<const config::DevTeamStore> teams);

  // In the store's order; an id no project has gives none.
  platform::Result<std::vector<model::Agent>> List(const platform::Context& ctx, const std::string& projectID) const;
  // The team's members (only the one with memberID when it is not empty),
  // in list order; a member without an agent record gets one ("online").
  // The count is of pairs stored, an existing pair included; a member whose
  // record or pair cannot be stored is left out of it. None: no such team.
  std::optional<int> AddTeam(const platform::Context& ctx, const std::string& projectID, const std::string& teamID,
                             const std::string& memberID) const;
  // The pair, whether or not an agent has the id; an existing pair stays as it is.
  platform::Result<void> AddAgent(const platform::Context& ctx, const std::string& projectID,
                                  const std::string& agentID) const;
  // A pair that is not there is no failure; the agent record stays.
  platform::Result<void> Remove(const platform::Context& ctx, const std::string& projectID,
                                const std::string& agentID) const;

 private:
  const std::shared_ptr<repository::ProjectAgentRepository> projectAgents_;
  const std::shared_ptr<repository::AgentRepository> agents_;
  const std::shared_ptr<const config::DevTeamStore> teams_;
};

}  // namespace orbilune::service::project
