#pragma once
// Where a project's team works: the sandbox directory of the dev team that
// the project's first agent belongs to. The artifact and upload routes ask
// it and differ only in where they fall back to.

#include <string>

#include "pkg/platform/context.h"

namespace orbilune::config {
class DevTeamStore;
}
namespace orbilune::repository {
class ProjectAgentRepository;
}

namespace orbilune::service::project {

// The team's sandbox_dir exactly as configured (neither joined with the
// project nor created), read under the team list's read lock; empty when
// the project has no agents, they cannot be read, the first has no team,
// no such team exists or it names no directory.
std::string teamSandboxDirOf(const platform::Context& ctx, repository::ProjectAgentRepository& projectAgents,
                             const config::DevTeamStore& teams, const std::string& projectID);

}  // namespace orbilune::service::project
