/*
 * Declares the agent store as an abstract interface plus a factory for its SQLite version. Callers
 * depend on the interface alone, so another implementation can take its place. Failures travel in
 * the returned Result.
 */
#pragma once
// Storage of agents (table agents).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/agent.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::Agent;

class AgentRepository {
 public:
  // Lets an implementation be destroyed through a pointer to this interface.
  virtual ~AgentRepository() = default;

  // Takes the agent by non-const reference because the id, when empty, and both timestamps are
  // filled in on it.
  virtual platform::Result<void> Create(const platform::Context& ctx, Agent& agent) = 0;
  // The outer Result carries a failure, the inner optional whether there is an agent.
  virtual platform::Result<std::optional<Agent>> GetByID(const platform::Context& ctx,
                                                         const std::string& id) = 0;
  // Every agent when status is empty; newest first.
  virtual platform::Result<std::vector<Agent>> List(const platform::Context& ctx,
                                                    const std::string& status) = 0;
  // Same as List, including that an empty status returns every agent.
  virtual platform::Result<std::vector<Agent>> GetByStatus(const platform::Context& ctx,
                                                           const std::string& status) = 0;
  virtual platform::Result<std::vector<Agent>> GetByTeamID(const platform::Context& ctx,
                                                           const std::string& teamID) = 0;
  // Refreshes UpdatedAt on the caller's object as well.
  virtual platform::Result<void> Update(const platform::Context& ctx, Agent& agent) = 0;
  virtual platform::Result<void> Delete(const platform::Context& ctx, const std::string& id) = 0;
  // Works by id alone, so an Agent already in memory keeps its old status, load and UpdatedAt.
  virtual platform::Result<void> UpdateStatus(const platform::Context& ctx, const std::string& id,
                                              const std::string& status, int currentLoad) = 0;
};

// The repository shares ownership of both arguments, keeping them alive as long as it exists.
std::shared_ptr<AgentRepository> NewAgentRepository(
    std::shared_ptr<platform::orm::Db> db,
    std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::repository
