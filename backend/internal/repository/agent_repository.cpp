#include "internal/repository/agent_repository.h"

#include "internal/repository/record_mappers.h"
#include "pkg/platform/text.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

class SqliteAgentRepository final : public AgentRepository {
 public:
  explicit SqliteAgentRepository(std::shared_ptr<platform::orm::Db> db) : db_(std::move(db)) {}

  Result<void> Create(const Context& ctx, Agent& agent) override {
    if (agent.ID.empty()) agent.ID = platform::newUUIDv4();
    agent.CreatedAt = agent.UpdatedAt = model::DateTime::nowUTC();
    return agentMapper().insert(*db_, ctx, agent);
  }

  Result<std::optional<Agent>> GetByID(const Context& ctx, const std::string& id) override {
    return optionalRecord(agentMapper().findOne(*db_, ctx, "WHERE id = ?", {id}));
  }

  Result<std::vector<Agent>> List(const Context& ctx, const std::string& status) override {
    if (status.empty()) return agentMapper().findMany(*db_, ctx, "ORDER BY created_at DESC");
    return agentMapper().findMany(*db_, ctx, "WHERE status = ? ORDER BY created_at DESC",
                                  {status});
  }

  Result<std::vector<Agent>> GetByStatus(const Context& ctx, const std::string& status) override {
    return List(ctx, status);
  }

  Result<std::vector<Agent>> GetByTeamID(const Context& ctx, const std::string& teamID) override {
    return agentMapper().findMany(*db_, ctx, "WHERE team_id = ? ORDER BY created_at DESC",
                                  {teamID});
  }

  Result<void> Update(const Context& ctx, Agent& agent) override {
    agent.UpdatedAt = model::DateTime::nowUTC();
    return saveRecord(*db_, ctx, agentMapper(), agent, agent.ID);
  }

  Result<void> Delete(const Context& ctx, const std::string& id) override {
    if (auto r = agentMapper().remove(*db_, ctx, {id}); !r) return platform::fail(r.error());
    return {};
  }

  Result<void> UpdateStatus(const Context& ctx, const std::string& id, const std::string& status,
                            int currentLoad) override {
    auto r = db_->exec(ctx,
                       "UPDATE agents SET status = ?, current_load = ?, updated_at = ? WHERE id = ?",
                       {status, currentLoad, model::DateTime::nowUTC().Value(), id});
    if (!r) return platform::fail(r.error());
    return {};
  }

 private:
  std::shared_ptr<platform::orm::Db> db_;
};

}  // namespace

std::shared_ptr<AgentRepository> NewAgentRepository(std::shared_ptr<platform::orm::Db> db) {
  return std::make_shared<SqliteAgentRepository>(std::move(db));
}

}  // namespace orbilune::repository
