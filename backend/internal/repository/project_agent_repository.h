/*
 * Interface for linking agents to projects and for walking the link from either side. Callers pass
 * plain ids and get back full Agent or Project records, or a yes or no for one pair. Failures
 * travel in the Result, apart from empty answers.
 */
#pragma once
// Project membership of agents (table project_agents, one row per pair).

#include <memory>
#include <string>
#include <vector>

#include "internal/model/agent.h"
#include "internal/model/project.h"
#include "internal/model/project_agent.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::Agent;
using model::Project;
using model::ProjectAgent;

class ProjectAgentRepository {
 public:
  virtual ~ProjectAgentRepository() = default;

  // An existing pair keeps its joined_at.
  virtual platform::Result<void> AddAgent(const platform::Context& ctx, const std::string& projectID,
                                          const std::string& agentID) = 0;
  // Succeeds as well when the pair does not exist, so it can be repeated.
  virtual platform::Result<void> RemoveAgent(const platform::Context& ctx,
                                             const std::string& projectID,
                                             const std::string& agentID) = 0;
  // A project without agents gives an empty list, not an error; the order is unspecified.
  virtual platform::Result<std::vector<Agent>> GetAgentsByProject(const platform::Context& ctx,
                                                                  const std::string& projectID) = 0;
  virtual platform::Result<std::vector<Project>> GetProjectsByAgent(const platform::Context& ctx,
                                                                    const std::string& agentID) = 0;
  // Check the Result before its value: false means the query ran and found no such pair.
  virtual platform::Result<bool> IsAgentInProject(const platform::Context& ctx,
                                                  const std::string& projectID,
                                                  const std::string& agentID) = 0;
};

// The returned object shares ownership of both the database and the clock.
std::shared_ptr<ProjectAgentRepository> NewProjectAgentRepository(
    std::shared_ptr<platform::orm::Db> db,
    std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
