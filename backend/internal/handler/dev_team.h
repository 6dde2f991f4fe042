#pragma once
// The /teams routes: the dev teams of the shared list, the stored agents
// that belong to them, a task through a team's role pipeline and the team's
// run under way. Failures answer {"error": text}.

#include <memory>

#include "internal/handler/services.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/router.h"

namespace orbilune::service::devteam {
class DevTeamService;
class TeamMembers;
}  // namespace orbilune::service::devteam

namespace orbilune::handler {

class DevTeamHandler {
 public:
  DevTeamHandler(std::shared_ptr<service::devteam::DevTeamService> teamService,
                 std::shared_ptr<const service::devteam::TeamMembers> members);

  platform::Result<void> ListTeams(platform::http::Ctx& c) const;
  platform::Result<void> CreateTeam(platform::http::Ctx& c) const;
  platform::Result<void> GetTeam(platform::http::Ctx& c) const;
  platform::Result<void> UpdateTeam(platform::http::Ctx& c) const;
  platform::Result<void> DeleteTeam(platform::http::Ctx& c) const;
  // The whole pipeline runs while the request waits.
  platform::Result<void> CoordinateTask(platform::http::Ctx& c) const;
  platform::Result<void> GetWorkflowStatus(platform::http::Ctx& c) const;
  // Configured members only; stored agents are not looked at.
  platform::Result<void> GetMember(platform::http::Ctx& c) const;

 private:
  const std::shared_ptr<service::devteam::DevTeamService> teamService_;
  // Null: the teams show their configured members only.
  const std::shared_ptr<const service::devteam::TeamMembers> members_;
};

// The eight routes, in route-table order; nothing when deps has no team service.
void registerDevTeamRoutes(platform::http::Router& router, const Services& services);

}  // namespace orbilune::handler
