#pragma once
// The agents of the database: list, create, read, edit and delete them,
// link their skills and mark them online. It works on the repositories
// alone and never tells the in-memory agent registry, which reads the
// database at the next start.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/model/agent.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::repository {
class AgentRepository;
class AgentSkillRepository;
class SkillRepository;
class ProjectAgentRepository;
}  // namespace orbilune::repository
namespace orbilune::config {
struct AgentTemplatesConfig;
}

namespace orbilune::service::agents {

// An agent with the skill ids a read shows beside it; null where a call
// does not fill them (or their lookup failed).
struct AgentWithSkills {
  model::Agent agent;
  std::optional<std::vector<std::string>> skills;
};

// A new agent: of the agent's own fields the service takes the name, role
// description, max load (1 when 0 or less) and persona; the row's team_id
// stays empty, TeamID linking it as a project-agent row under the team's id.
struct NewAgent : model::Agent {
  // Linked as sent, whether or not a skill row exists.
  std::optional<std::vector<std::string>> Skills;
  // A template of exactly this name gives its description (when none is
  // given) and its skills that exist as rows.
  std::string TemplateName;
};

// A change of an agent's own fields: empty texts (name, role description,
// status, persona) and a load of 0 or less keep what the agent has; TeamID
// and SoulID are always taken, so empty clears them.
struct AgentChange : model::Agent {
  // Absent leaves the links alone; a list, also an empty one, replaces
  // them, ids without a skill row dropped without a word.
  std::optional<std::vector<std::string>> Skills;
};

struct AgentRepositories {
  std::shared_ptr<repository::AgentRepository> agents;
  std::shared_ptr<repository::AgentSkillRepository> agentSkills;
  std::shared_ptr<repository::SkillRepository> skills;
  std::shared_ptr<repository::ProjectAgentRepository> projectAgents;
};

// Failures carry the text the routes answer with; a missing agent is
// nullopt (or false), not an error.
class AgentService {
 public:
  AgentService(AgentRepositories repos, std::shared_ptr<const config::AgentTemplatesConfig> templates);

  // Newest first, each with its linked skills that exist as rows: two
  // statements whatever the number of agents.
  platform::Result<std::vector<AgentWithSkills>> List(const platform::Context& ctx) const;
  // The new agent, offline, with the skills as asked; every public tool
  // that exists as a row is linked too.
  platform::Result<AgentWithSkills> Create(const platform::Context& ctx, NewAgent req) const;
  platform::Result<std::optional<AgentWithSkills>> Get(const platform::Context& ctx, const std::string& id) const;
  // The changed agent; its skills are the ones linked by this change,
  // null when none were.
  platform::Result<std::optional<AgentWithSkills>> Update(const platform::Context& ctx, const std::string& id,
                                                          const AgentChange& change) const;
  // Only the row goes: its skill and project links stay. False: no such agent.
  platform::Result<bool> Delete(const platform::Context& ctx, const std::string& id) const;
  // Online with its load kept. False: no such agent.
  platform::Result<bool> Heartbeat(const platform::Context& ctx, const std::string& id) const;
  // Online with no load; the agent as read before the change, but online.
  platform::Result<std::optional<model::Agent>> Start(const platform::Context& ctx, const std::string& id) const;
  // The agent templates as loaded at start-up, in file order.
  const config::AgentTemplatesConfig& Templates() const { return *templates_; }

 private:
  AgentRepositories repos_;
  std::shared_ptr<const config::AgentTemplatesConfig> templates_;
};

}  // namespace orbilune::service::agents
