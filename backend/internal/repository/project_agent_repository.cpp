/*
 * Keeps the many-to-many link between projects and agents in SQLite. Adding, removing and testing
 * a pair are direct SQL on the link table, while the two listings join it to agents or projects
 * and return full records of the other side. The link rows themselves, with their joined_at, are
 * not returned by any method.
 */
#include "internal/repository/project_agent_repository.h"

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

using platform::Context;
using platform::Result;

// Holds the bare database handle instead of a Crud member, because a link is addressed by two ids
// together. The methods dereference db_ without a check, so it must not be null.
class SqliteProjectAgentRepository final : public ProjectAgentRepository {
 public:
  SqliteProjectAgentRepository(std::shared_ptr<platform::orm::Db> db, std::shared_ptr<const platform::WallClock> clock)
      : db_(std::move(db)), clock_(std::move(clock)) {}

  // One statement: concurrent adds of a new pair both succeed and the first
  // row (with its joined_at) stays.
  Result<void> AddAgent(const Context& ctx, const std::string& projectID,
                        const std::string& agentID) override {
    // A repeated add changes no row and still reports success. This relies on the table holding
    // the pair unique; without such a constraint there would be no conflict and a second row would
    // go in.
    auto r = db_->exec(ctx,
                       "INSERT INTO project_agents (project_id, agent_id, joined_at) VALUES (?, ?, ?) "
                       "ON CONFLICT DO NOTHING",
                       {projectID, agentID, model::DateTime::nowUTC(*clock_).Value()});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<void> RemoveAgent(const Context& ctx, const std::string& projectID,
                           const std::string& agentID) override {
    auto r = db_->exec(ctx, "DELETE FROM project_agents WHERE project_id = ? AND agent_id = ?",
                       {projectID, agentID});
    // Removing a pair that is not there deletes no row and counts as success.
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<std::vector<Agent>> GetAgentsByProject(const Context& ctx,
                                                const std::string& projectID) override {
    // The text continues the mapper's SELECT on agents. Being an inner join, it skips links whose
    // agent row no longer exists, and without an ORDER BY the order of the result is not fixed.
    return platform::orm::mapperOf<Agent>().findMany(
        *db_, ctx,
        "JOIN project_agents ON project_agents.agent_id = agents.id "
        "WHERE project_agents.project_id = ?",
        {projectID});
  }

  Result<std::vector<Project>> GetProjectsByAgent(const Context& ctx,
                                                  const std::string& agentID) override {
    return platform::orm::mapperOf<Project>().findMany(
        *db_, ctx,
        "JOIN project_agents ON project_agents.project_id = projects.id "
        "WHERE project_agents.agent_id = ?",
        {agentID});
  }

  Result<bool> IsAgentInProject(const Context& ctx, const std::string& projectID,
                                const std::string& agentID) override {
    auto n = platform::orm::countRows(*db_, ctx,
                       "SELECT COUNT(*) FROM project_agents WHERE project_id = ? AND agent_id = ?",
                       {projectID, agentID});
    // A failed count is passed on as an error and never read as "not a member".
    if (!n) return platform::fail(n.error());
    return *n > 0;
  }

 private:
  std::shared_ptr<platform::orm::Db> db_;
  std::shared_ptr<const platform::WallClock> clock_;
};

}  // namespace

std::shared_ptr<ProjectAgentRepository> NewProjectAgentRepository(std::shared_ptr<platform::orm::Db> db,
                                                                  std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<SqliteProjectAgentRepository>(std::move(db), std::move(clock));
}

}  // namespace orbilune::repository
