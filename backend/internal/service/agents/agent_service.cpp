/*
 * Carries out the operations on stored agents as sequences of repository calls, mostly a read that
 * settles whether the agent exists and then the writes. A lookup has two levels: the outer result
 * tells failure from success, the inner optional tells a missing row from a found one, and the
 * methods pass both on separately. Create and Update store the agent row first and its links
 * afterwards. They return at the first failure they report, with no step here that undoes earlier
 * writes. The service keeps no agent data between calls, only the repositories and the templates.
 */
#include "internal/service/agents/agent_service.h"

#include <utility>

#include "internal/config/agent_templates.h"
#include "internal/constants/public_tools.h"
#include "internal/model/raw_json.h"
#include "internal/repository/agent_repository.h"
#include "internal/repository/agent_skill_repository.h"
#include "internal/repository/project_agent_repository.h"
#include "internal/repository/skill_repository.h"
#include "pkg/platform/text.h"

namespace orbilune::service::agents {

using platform::Context;
using platform::Result;

namespace {

// Passed with every link made here, so a link gets no settings of its own from this service.
const model::RawJson kNoConfig{};

// The prefix brings its own separator: "failed to assign skill: " and "disk full" give "failed to
// assign skill: disk full". The original error is handed on as well, not just its text.
platform::Error prefixed(std::string_view prefix, const platform::Error& err) {
  return platform::Error(std::string(prefix) + err.message(), err);
}

// The ids of the agent's linked skills that exist as rows; null when the
// lookup fails.
std::optional<std::vector<std::string>> linkedSkillIDs(repository::AgentSkillRepository& links, const Context& ctx,
                                                       const std::string& agentID) {
  auto skills = links.GetSkillsByAgent(ctx, agentID);
  if (!skills) return std::nullopt;
  // An agent without links ends up with an empty list, which callers can tell apart from the null
  // of a failed lookup.
  std::vector<std::string> ids;
  ids.reserve(skills->size());
  for (const auto& s : *skills) ids.push_back(s.ID);
  return ids;
}

}  // namespace

// A null templates pointer is replaced by an empty config, so Create and Templates() can
// dereference it without a check.
AgentService::AgentService(AgentRepositories repos, std::shared_ptr<const config::AgentTemplatesConfig> templates)
    : repos_(std::move(repos)),
      templates_(templates ? std::move(templates) : std::make_shared<const config::AgentTemplatesConfig>()) {}

Result<std::vector<AgentWithSkills>> AgentService::List(const Context& ctx) const {
  auto agents = repos_.agents->List(ctx, "");
  if (!agents) return platform::fail(agents.error());
  // One statement for every agent's links; when it fails every agent shows null.
  auto links = repos_.agentSkills->LinkedSkillIDsByAgent(ctx);
  std::vector<AgentWithSkills> out;
  out.reserve(agents->size());
  for (auto& a : *agents) {
    std::optional<std::vector<std::string>> skills;
    if (links) {
      // An agent the map does not know has no links and gets an empty list, not null. The search
      // must come before the push_back below, which moves the agent away along with its id.
      auto it = links->find(a.ID);
      skills = it == links->end() ? std::vector<std::string>{} : std::move(it->second);
    }
    out.push_back({std::move(a), std::move(skills)});
  }
  return out;
}

Result<AgentWithSkills> AgentService::Create(const Context& ctx, NewAgent req) const {
  if (req.MaxLoad <= 0) req.MaxLoad = 1;
  // Exact names only: a template differing in case is no template.
  std::optional<config::AgentTemplate> tpl;
  if (!req.TemplateName.empty()) tpl = templates_->GetTemplate(req.TemplateName);
  // Must happen before the row is built below, which copies the description; a description in the
  // request wins over the template's.
  if (tpl && req.RoleDescription.empty()) req.RoleDescription = tpl->Description;

  // The id is made here. An id, status or current load set in the request is not read, although
  // NewAgent inherits those fields.
  model::Agent agent{.ID = platform::newUUIDv4(),
                     .Name = req.Name,
                     .RoleDescription = req.RoleDescription,
                     .Status = "offline",
                     .MaxLoad = req.MaxLoad,
                     .CurrentLoad = 0,
                     .Persona = req.Persona};
  // The row comes first because every link below needs its id. Any failure returned after this
  // point leaves the agent stored, with the links made up to then.
  if (auto created = repos_.agents->Create(ctx, agent); !created) return platform::fail(created.error());

  if (req.Skills) {
    for (const auto& skillID : *req.Skills) {
      if (auto linked = repos_.agentSkills->Assign(ctx, agent.ID, skillID, kNoConfig); !linked) {
        return platform::fail(prefixed("failed to assign skill: ", linked.error()));
      }
    }
  }

  if (tpl && tpl->Skills) {
    for (const auto& name : *tpl->Skills) {
      // Templates list skills by name while links take ids, hence the lookup. A failed read is
      // passed over like a missing row here, unlike in the public tools loop below.
      auto skill = repos_.skills->GetByName(ctx, name);
      if (!skill || !*skill) continue;
      if (auto linked = repos_.agentSkills->Assign(ctx, agent.ID, (*skill)->ID, kNoConfig); !linked) {
        return platform::fail(prefixed("failed to assign template skill: ", linked.error()));
      }
    }
  }

  for (const std::string_view toolName : constants::PublicTools) {
    const std::string tool(toolName);
    // Only a missing row skips the tool: a read that fails fails the create
    // rather than leave the agent a link short.
    auto row = repos_.skills->GetByID(ctx, tool);
    if (!row) return platform::fail(prefixed("failed to assign public tool: ", row.error()));
    if (!*row) continue;
    // The request or the template may have linked this tool already, so it is checked first to
    // keep from assigning it twice.
    auto has = repos_.agentSkills->HasSkill(ctx, agent.ID, tool);
    if (!has) return platform::fail(prefixed("failed to assign public tool: ", has.error()));
    if (*has) continue;
    if (auto linked = repos_.agentSkills->Assign(ctx, agent.ID, tool, kNoConfig); !linked) {
      return platform::fail(prefixed("failed to assign public tool: ", linked.error()));
    }
  }

  if (!req.TeamID.empty()) {
    if (auto added = repos_.projectAgents->AddAgent(ctx, req.TeamID, agent.ID); !added) {
      return platform::fail(prefixed("failed to assign agent to team: ", added.error()));
    }
  }
  // Shows the requested skills only. With "a" requested and "b" coming from the template, the
  // answer lists just "a", though "b" and the public tools are linked too; with no list in the
  // request it is null.
  return AgentWithSkills{std::move(agent), std::move(req.Skills)};
}

Result<std::optional<AgentWithSkills>> AgentService::Get(const Context& ctx, const std::string& id) const {
  auto agent = repos_.agents->GetByID(ctx, id);
  if (!agent) return platform::fail(agent.error());
  if (!*agent) return std::optional<AgentWithSkills>{};
  // A failed skill lookup does not fail the read: the agent is returned with null skills.
  return std::optional<AgentWithSkills>{AgentWithSkills{std::move(**agent), linkedSkillIDs(*repos_.agentSkills, ctx, id)}};
}

Result<std::optional<AgentWithSkills>> AgentService::Update(const Context& ctx, const std::string& id,
                                                            const AgentChange& change) const {
  auto found = repos_.agents->GetByID(ctx, id);
  if (!found) return platform::fail(found.error());
  if (!*found) return std::optional<AgentWithSkills>{};
  model::Agent agent = std::move(**found);

  // Each guard keeps the stored value when the change has none: name "Ann" and load 2, changed
  // with an empty name and load 5, become "Ann" and 5.
  if (!change.Name.empty()) agent.Name = change.Name;
  if (!change.RoleDescription.empty()) agent.RoleDescription = change.RoleDescription;
  if (change.MaxLoad > 0) agent.MaxLoad = change.MaxLoad;
  if (!change.Status.empty()) agent.Status = change.Status;
  if (!change.Persona.empty()) agent.Persona = change.Persona;
  // These two have no such guard, so a caller that wants to keep the team or soul has to send the
  // present value back.
  agent.TeamID = change.TeamID;
  agent.SoulID = change.SoulID;
  // Saved before the links are touched, so an error from the skill steps below is returned with
  // the new field values already stored.
  if (auto saved = repos_.agents->Update(ctx, agent); !saved) return platform::fail(saved.error());

  std::vector<std::string> assigned;
  if (change.Skills) {
    auto current = repos_.agentSkills->GetSkillsByAgent(ctx, id);
    if (!current) return platform::fail(prefixed("failed to get current skills: ", current.error()));
    // The old links are removed first, then the new list is added. A failed removal stops here,
    // with the earlier ones already gone and nothing new linked.
    for (const auto& s : *current) {
      if (auto removed = repos_.agentSkills->Unassign(ctx, id, s.ID); !removed) {
        return platform::fail(prefixed("failed to unassign skill: ", removed.error()));
      }
    }
    for (const auto& name : *change.Skills) {
      auto row = repos_.skills->GetByID(ctx, name);
      // The entries are skill ids, whatever the variable is called. Failed reads and failed links
      // are dropped like missing rows: with a and b linked and [b, x] sent, x having no row, both
      // are unlinked and the answer is [b].
      if (!row || !*row) continue;
      if (repos_.agentSkills->Assign(ctx, id, name, kNoConfig)) assigned.push_back(name);
    }
  }
  AgentWithSkills out{std::move(agent), std::nullopt};
  // Null covers both an absent list and one from which nothing was linked, so the answer does not
  // tell the two apart.
  if (!assigned.empty()) out.skills = std::move(assigned);
  return std::optional<AgentWithSkills>{std::move(out)};
}

Result<bool> AgentService::Delete(const Context& ctx, const std::string& id) const {
  auto agent = repos_.agents->GetByID(ctx, id);
  if (!agent) return platform::fail(agent.error());
  // The read comes first so that a missing agent can be answered with false instead of depending
  // on what the delete reports.
  if (!*agent) return false;
  if (auto removed = repos_.agents->Delete(ctx, id); !removed) return platform::fail(removed.error());
  return true;
}

Result<bool> AgentService::Heartbeat(const Context& ctx, const std::string& id) const {
  auto agent = repos_.agents->GetByID(ctx, id);
  if (!agent) return platform::fail(agent.error());
  if (!*agent) return false;
  // UpdateStatus takes status and load together, so the load just read is passed back in to keep
  // it.
  if (auto updated = repos_.agents->UpdateStatus(ctx, id, "online", (*agent)->CurrentLoad); !updated) {
    return platform::fail(updated.error());
  }
  return true;
}

Result<std::optional<model::Agent>> AgentService::Start(const Context& ctx, const std::string& id) const {
  auto agent = repos_.agents->GetByID(ctx, id);
  if (!agent) return platform::fail(agent.error());
  if (!*agent) return std::optional<model::Agent>{};
  // Unlike Heartbeat, this writes a load of 0, whatever the agent had before.
  if (auto updated = repos_.agents->UpdateStatus(ctx, id, "online", 0); !updated) {
    return platform::fail(updated.error());
  }
  (*agent)->Status = "online";
  // The row is not read again: an agent read with load 2 is returned with 2, although 0 was
  // stored.
  return std::move(*agent);
}

}  // namespace orbilune::service::agents
