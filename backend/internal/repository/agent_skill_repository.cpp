/*
 * Keeps the links between agents and skills through plain SQL on agent_skills, and reads the
 * linked agents or skills through the record mappers with a join. The writes take the agent and
 * skill ids as a pair and turn the configuration into a database value by one shared helper, so
 * insert and update store it alike. No state is held besides the database handle, so the calls
 * need no set order. Failures from the database are passed on as they come, and the row counts of
 * the writes are dropped.
 */
#include "internal/repository/agent_skill_repository.h"

#include "pkg/platform/orm/crud.h"

namespace orbilune::repository {
namespace {

namespace orm = platform::orm;
using platform::Context;
using platform::Result;

// Both Assign and UpdateConfig bind their configuration through this, so a change of encoding here
// reaches both.
orm::Value configValue(const model::RawJson& config) {
  return orm::Codec<model::RawJson>::encode(config);
}

class SqliteAgentSkillRepository final : public AgentSkillRepository {
 public:
  explicit SqliteAgentSkillRepository(std::shared_ptr<orm::Db> db) : db_(std::move(db)) {}

  // One statement, so a concurrent assignment of the same new pair is no
  // error; the first row and its configuration stay.
  Result<void> Assign(const Context& ctx, const std::string& agentID, const std::string& skillID,
                      const model::RawJson& config) override {
    // The parameters fill the placeholders by position: agent, skill, configuration. When the
    // conflict clause skips the row, exec still succeeds, so the caller can't tell a new link from
    // one that was there.
    auto r = db_->exec(ctx,
                       "INSERT INTO agent_skills (agent_id, skill_id, config) VALUES (?, ?, ?) "
                       "ON CONFLICT DO NOTHING",
                       {agentID, skillID, configValue(config)});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<void> Unassign(const Context& ctx, const std::string& agentID,
                        const std::string& skillID) override {
    // Removing a pair that isn't linked matches no row and still counts as success, so repeating
    // the call does no harm.
    auto r = db_->exec(ctx, "DELETE FROM agent_skills WHERE agent_id = ? AND skill_id = ?",
                       {agentID, skillID});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<std::vector<Skill>> GetSkillsByAgent(const Context& ctx,
                                              const std::string& agentID) override {
    // The inner join gives one skill per link and leaves out links whose skill row is gone. An
    // agent without links gets an empty list, not an error.
    return orm::mapperOf<Skill>().findMany(*db_, ctx,
                                  "JOIN agent_skills ON agent_skills.skill_id = skills.id "
                                  "WHERE agent_skills.agent_id = ?",
                                  {agentID});
  }

  Result<std::map<std::string, std::vector<std::string>>> LinkedSkillIDsByAgent(const Context& ctx) override {
    // Both columns come from the joined rows. With links (a1, s1), (a1, s2) and (a2, s9), where s9
    // has no skills row, the result is {a1: [s1, s2]} and a2 has no entry.
    auto rows = db_->query(ctx,
                           "SELECT agent_skills.agent_id, skills.id FROM skills "
                           "JOIN agent_skills ON agent_skills.skill_id = skills.id "
                           "ORDER BY agent_skills.agent_id, agent_skills.skill_id");
    if (!rows) return platform::fail(rows.error());
    std::map<std::string, std::vector<std::string>> links;
    for (auto& row : *rows) {
      // The indexes follow the select list: 0 is the agent id, 1 the skill id. One unreadable cell
      // fails the whole call, so no partial map is returned.
      auto agentID = row.takeText(0);
      if (!agentID) return platform::fail(agentID.error());
      auto skillID = row.takeText(1);
      if (!skillID) return platform::fail(skillID.error());
      // The first row of an agent creates its entry; later rows append, which keeps the ORDER BY
      // order within each list.
      links[*agentID].push_back(std::move(*skillID));
    }
    return links;
  }

  Result<std::vector<Agent>> GetAgentsBySkill(const Context& ctx,
                                              const std::string& skillID) override {
    return orm::mapperOf<Agent>().findMany(*db_, ctx,
                                  "JOIN agent_skills ON agent_skills.agent_id = agents.id "
                                  "WHERE agent_skills.skill_id = ?",
                                  {skillID});
  }

  Result<void> UpdateConfig(const Context& ctx, const std::string& agentID,
                            const std::string& skillID, const model::RawJson& config) override {
    // The configuration is bound first because SET stands before WHERE. A pair that isn't linked
    // is not created here; the statement then changes nothing and succeeds.
    auto r = db_->exec(ctx, "UPDATE agent_skills SET config = ? WHERE agent_id = ? AND skill_id = ?",
                       {configValue(config), agentID, skillID});
    if (!r) return platform::fail(r.error());
    return {};
  }

  Result<bool> HasSkill(const Context& ctx, const std::string& agentID,
                        const std::string& skillID) override {
    auto n = orm::countRows(*db_, ctx,
                       "SELECT COUNT(*) FROM agent_skills WHERE agent_id = ? AND skill_id = ?",
                       {agentID, skillID});
    if (!n) return platform::fail(n.error());
    return *n > 0;
  }

 private:
  std::shared_ptr<orm::Db> db_;
};

}  // namespace

std::shared_ptr<AgentSkillRepository> NewAgentSkillRepository(std::shared_ptr<orm::Db> db) {
  return std::make_shared<SqliteAgentSkillRepository>(std::move(db));
}

}  // namespace orbilune::repository
