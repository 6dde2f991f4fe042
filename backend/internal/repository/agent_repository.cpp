/*
 * Implements the agent store on a generic Crud helper, with one hand-written statement for status
 * changes. Timestamps come from the injected clock, not from the callers, and are set just before
 * the write. Errors from the database layer are returned to the caller.
 */
#include "internal/repository/agent_repository.h"

#include "pkg/platform/orm/crud.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteAgentRepository final : public AgentRepository {
 public:
  SqliteAgentRepository(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : agents_(std::move(db)), clock_(std::move(clock)) {}

  Result<void> Create(const Context& ctx, Agent& agent) override {
    // A caller's own id is kept; a generated one is written back into the caller's object.
    if (agent.ID.empty()) agent.ID = platform::newUUIDv4();
    // One clock reading serves both fields, so a new agent has equal stamps.
    agent.CreatedAt = agent.UpdatedAt = model::DateTime::nowUTC(*clock_);
    return agents_.create(ctx, agent);
  }

  Result<std::optional<Agent>> GetByID(const Context& ctx, const std::string& id) override {
    return agents_.getByID(ctx, id);
  }

  Result<std::vector<Agent>> List(const Context& ctx, const std::string& status) override {
    // Empty means no filter; bound into the WHERE clause, it would match only agents whose status
    // is empty text.
    if (status.empty()) return agents_.list(ctx, "ORDER BY created_at DESC");
    return agents_.list(ctx, "WHERE status = ? ORDER BY created_at DESC", {status});
  }

  Result<std::vector<Agent>> GetByStatus(const Context& ctx, const std::string& status) override {
    return List(ctx, status);
  }

  Result<std::vector<Agent>> GetByTeamID(const Context& ctx, const std::string& teamID) override {
    // Unlike List, an empty teamID is still used as a filter.
    return agents_.list(ctx, "WHERE team_id = ? ORDER BY created_at DESC", {teamID});
  }

  Result<void> Update(const Context& ctx, Agent& agent) override {
    // CreatedAt is written as the object carries it, so pass an agent that was loaded first.
    agent.UpdatedAt = model::DateTime::nowUTC(*clock_);
    return agents_.upsert(ctx, agent);
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override { return agents_.remove(ctx, id); }

  Result<void> UpdateStatus(const Context& ctx, const std::string& id, const std::string& status,
                            int currentLoad) override {
    // Touches three columns only, leaving the rest of the row alone. The values must stay in the
    // order of the question marks. An id that matches no row changes nothing and still returns
    // success.
    auto r = agents_.db().exec(ctx, "UPDATE agents SET status = ?, current_load = ?, updated_at = ? WHERE id = ?",
                               {status, currentLoad, model::DateTime::nowUTC(*clock_).Value(), id});
    if (!r) return platform::fail(r.error());
    return {};
  }

 private:
  platform::orm::Crud<Agent> agents_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

// The class is local to this file, so other code obtains it through this function and sees only
// the interface.
std::shared_ptr<AgentRepository> NewAgentRepository(std::shared_ptr<platform::orm::Db> db,
                                                    std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteAgentRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
