#pragma once
// Project membership of agents (table project_agents, one row per pair).

#include <memory>
#include <string>
#include <vector>

#include "internal/repository/db_handle.h"
#include "internal/repository/records.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

class ProjectAgentRepository {
 public:
  virtual ~ProjectAgentRepository() = default;

  // An existing pair keeps its joined_at.
  virtual platform::Result<void> AddAgent(const platform::Context& ctx, const std::string& projectID,
                                          const std::string& agentID) = 0;
  virtual platform::Result<void> RemoveAgent(const platform::Context& ctx,
                                             const std::string& projectID,
                                             const std::string& agentID) = 0;
  virtual platform::Result<std::vector<Agent>> GetAgentsByProject(const platform::Context& ctx,
                                                                  const std::string& projectID) = 0;
  virtual platform::Result<std::vector<Project>> GetProjectsByAgent(const platform::Context& ctx,
                                                                    const std::string& agentID) = 0;
  virtual platform::Result<bool> IsAgentInProject(const platform::Context& ctx,
                                                  const std::string& projectID,
                                                  const std::string& agentID) = 0;
};

std::shared_ptr<ProjectAgentRepository> NewProjectAgentRepository(
    std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
