#pragma once
// Which skills an agent has (table agent_skills, one row per pair).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/model/agent.h"
#include "internal/model/agent_skill.h"
#include "internal/model/raw_json.h"
#include "internal/model/skill.h"
#include "internal/repository/db_handle.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {

using model::Agent;
using model::AgentSkill;
using model::Skill;

class AgentSkillRepository {
 public:
  virtual ~AgentSkillRepository() = default;

  // An existing pair keeps its configuration; UpdateConfig changes it.
  virtual platform::Result<void> Assign(const platform::Context& ctx, const std::string& agentID,
                                        const std::string& skillID,
                                        const model::RawJson& config) = 0;
  virtual platform::Result<void> Unassign(const platform::Context& ctx, const std::string& agentID,
                                          const std::string& skillID) = 0;
  virtual platform::Result<std::vector<Skill>> GetSkillsByAgent(const platform::Context& ctx,
                                                                const std::string& agentID) = 0;
  // Every agent's linked skills that exist as rows, by agent id, in one
  // statement: each agent's ids in the order GetSkillsByAgent gives them
  // (by skill id). An agent without such links has no entry.
  virtual platform::Result<std::map<std::string, std::vector<std::string>>> LinkedSkillIDsByAgent(
      const platform::Context& ctx) = 0;
  virtual platform::Result<std::vector<Agent>> GetAgentsBySkill(const platform::Context& ctx,
                                                                const std::string& skillID) = 0;
  virtual platform::Result<void> UpdateConfig(const platform::Context& ctx,
                                              const std::string& agentID,
                                              const std::string& skillID,
                                              const model::RawJson& config) = 0;
  virtual platform::Result<bool> HasSkill(const platform::Context& ctx, const std::string& agentID,
                                          const std::string& skillID) = 0;
};

std::shared_ptr<AgentSkillRepository> NewAgentSkillRepository(
    std::shared_ptr<platform::orm::Db> db);

}  // namespace orbilune::repository
