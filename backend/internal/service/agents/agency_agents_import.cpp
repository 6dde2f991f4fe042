/*
 * Turns parsed import items into agent rows with skill links and into entries of the in-memory
 * team list. The item calls (initTeams, importAgents) and the file calls (loadTeams, resetTeams)
 * share teamFromItem for teams and createAgent for agents. Team edits run inside the store's
 * withWrite callback, and no repository call is made while that lock is held. The file calls
 * handle teams before agents and read the list's size last, so the total includes their own edits.
 * Nothing here checks that an agent's team is in the list.
 */
#include "internal/service/agents/agency_agents_import.h"

#include <algorithm>
#include <utility>

#include "internal/config/dev_team_store.h"
#include "internal/constants/public_tools.h"
#include "internal/model/raw_json.h"
#include "internal/repository/agent_repository.h"
#include "internal/repository/agent_skill_repository.h"
#include "internal/repository/skill_repository.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/unicode/case_map.h"

namespace orbilune::service::agents {

namespace {

using platform::Context;

// An empty member list, skill pool, flows and routing rules, no sandbox.
config::DevTeam teamFromItem(const TeamImportItem& item) {
  config::DevTeam team;
  team.ID = item.ID;
  team.Name = item.Name;
  team.Description = item.Description;
  return team;
}

// Takes the list itself, not the store, so it has to be called from inside a withWrite or withRead
// callback; the comparison is exact.
bool listHolds(const config::DevTeamsConfig& list, const std::string& id) {
  return std::any_of(list.Teams.begin(), list.Teams.end(), [&](const config::DevTeam& t) { return t.ID == id; });
}

// The category stands in only when no team id is given: TeamID "" with Category "design" gives
// "design", and both empty gives no team.
std::string teamOf(const AgentImportItem& item) { return item.TeamID.empty() ? item.Category : item.TeamID; }

}  // namespace

// Blanks are replaced one for one and not merged, so "A  B" with two blanks gives "a--b". Names
// that differ only in case share an id, and importAgents then takes the second item for an
// existing agent.
std::string agentIDFromName(const std::string& name) {
  std::string dashed = name;
  std::replace(dashed.begin(), dashed.end(), ' ', '-');
  return platform::toLowerUnicode(dashed);
}

std::optional<std::filesystem::path> findAgencyImportFile(const std::filesystem::path& workingDir) {
  // Order decides which file wins: the working directory's own tmp comes before the one beside it.
  // Under "/srv/app" the last candidate is "/srv/app/../tmp/agency_agents_import.json", which is
  // in /srv/tmp.
  for (const char* candidate :
       {"tmp/agency_agents_import.json", "./tmp/agency_agents_import.json", "../tmp/agency_agents_import.json"}) {
    const std::filesystem::path path = workingDir.empty() ? candidate : workingDir / candidate;
    if (platform::fs::stat(path)) return path;
  }
  return std::nullopt;
}

AgencyAgentsImporter::AgencyAgentsImporter(std::shared_ptr<repository::AgentRepository> agentRepo,
                                           std::shared_ptr<repository::AgentSkillRepository> agentSkillRepo,
                                           std::shared_ptr<repository::SkillRepository> skillRepo,
                                           std::shared_ptr<config::DevTeamStore> devTeams,
                                           std::filesystem::path workingDir)
    : agentRepo_(std::move(agentRepo)),
      agentSkillRepo_(std::move(agentSkillRepo)),
      skillRepo_(std::move(skillRepo)),
      devTeams_(std::move(devTeams)),
      workingDir_(std::move(workingDir)) {}

std::size_t AgencyAgentsImporter::teamCount() const { return devTeams_ ? devTeams_->size() : 0; }

void AgencyAgentsImporter::clearAllAgents(const Context& ctx) const {
  auto agents = agentRepo_->List(ctx, "");
  // A failed listing deletes nothing. Below, each delete's result is dropped, so one failure does
  // not keep the remaining agents from being tried.
  if (!agents) return;
  for (const auto& a : *agents) (void)agentRepo_->Delete(ctx, a.ID);
}

void AgencyAgentsImporter::clearAllTeams() const {
  if (!devTeams_) return;
  devTeams_->withWrite([](config::DevTeamsConfig& list) {
    list.Teams.clear();
    return 0;
  });
}

int AgencyAgentsImporter::initTeams(const std::vector<TeamImportItem>& items) const {
  if (!devTeams_) return 0;
  // One write lock over the whole search-and-add, so a concurrent import
  // cannot add the same id between the check and the append.
  return devTeams_->withWrite([&](config::DevTeamsConfig& list) {
    int added = 0;
    for (const auto& item : items) {
      // The list already holds the items added earlier in this loop, so repeats inside the input
      // are caught too: ids a, b, a on an empty list add 2.
      if (listHolds(list, item.ID)) continue;
      list.Teams.push_back(teamFromItem(item));
      ++added;
    }
    return added;
  });
}

bool AgencyAgentsImporter::createAgent(const Context& ctx, const AgentImportItem& item, const std::string& id) const {
  model::Agent agent{.ID = id,
                     .Name = item.Name,
                     .RoleDescription = item.RoleDescription,
                     .Status = "offline",
                     .MaxLoad = 1,
                     .CurrentLoad = 0,
                     .TeamID = teamOf(item),
                     .SoulID = "",
                     .Persona = item.Persona};
  // The row goes in first because the links below need its id. A false returned after this point
  // leaves the row and the links made so far in place.
  if (!agentRepo_->Create(ctx, agent)) return false;
  for (const std::string_view toolName : constants::PublicTools) {
    const std::string tool(toolName);
    // A read that fails is no missing row: the agent does not count as made.
    auto row = skillRepo_->GetByID(ctx, tool);
    if (!row) return false;
    // A tool without a skill row is passed over, so no link points at a missing skill. A link that
    // fails to be stored does not change the result.
    if (!*row) continue;
    (void)agentSkillRepo_->Assign(ctx, agent.ID, tool, model::RawJson{});
  }
  return true;
}

int AgencyAgentsImporter::importAgents(const Context& ctx, const std::vector<AgentImportItem>& items) const {
  int count = 0;
  for (const auto& item : items) {
    const std::string id = item.ID.empty() ? agentIDFromName(item.Name) : item.ID;
    const std::string team = teamOf(item);
    auto found = agentRepo_->GetByID(ctx, id);
    // A failed lookup says nothing about whether the agent exists, so the item is neither created
    // nor counted.
    if (!found) continue;
    if (*found) {
      // Counted before the team is touched, so a failed update does not lower the number. One
      // stored, one new and one failed lookup give 2.
      ++count;
      // An agent without a team takes the item's; one with a team keeps it.
      if ((*found)->TeamID.empty() && !team.empty()) {
        // The stored row is written back with only its team changed; the item's name, description
        // and persona are ignored for an agent that exists.
        model::Agent agent = std::move(**found);
        agent.TeamID = team;
        (void)agentRepo_->Update(ctx, agent);
      }
      continue;
    }
    if (createAgent(ctx, item, id)) ++count;
  }
  return count;
}

TeamFileOutcome AgencyAgentsImporter::loadTeams(const Context& ctx, const AgencyImportFile& file) const {
  TeamFileOutcome out;
  if (devTeams_) {
    devTeams_->withWrite([&](config::DevTeamsConfig& list) {
      for (const auto& item : file.Teams) {
        // A repeat within the file counts as skipped as well: teams a, a on an empty list give one
        // loaded and one skipped.
        if (listHolds(list, item.ID)) {
          ++out.teamsSkipped;
        } else {
          list.Teams.push_back(teamFromItem(item));
          ++out.teamsLoaded;
        }
      }
      return 0;
    });
  }
  // The id exactly as written: no id is made from the name here.
  for (const auto& item : file.Agents) {
    auto found = agentRepo_->GetByID(ctx, item.ID);
    // Stored agents and failed lookups are both passed over. Unlike importAgents, this neither
    // counts a stored agent nor gives it a team.
    if (!found || *found) continue;
    if (createAgent(ctx, item, item.ID)) ++out.agentsImported;
  }
  out.totalTeams = teamCount();
  return out;
}

TeamFileOutcome AgencyAgentsImporter::resetTeams(const Context& ctx, const AgencyImportFile& file) const {
  TeamFileOutcome out;
  if (devTeams_) {
    devTeams_->withWrite([](config::DevTeamsConfig& list) {
      std::erase_if(list.Teams, [](const config::DevTeam& t) { return t.ID != "devteam"; });
      return 0;
    });
  }
  // Runs between the two list edits, outside the lock, so readers can see the shortened list while
  // the agents are being deleted.
  clearAllAgents(ctx);
  if (devTeams_) {
    // No duplicate check: a file team "devteam" lands next to the kept one.
    devTeams_->withWrite([&](config::DevTeamsConfig& list) {
      for (const auto& item : file.Teams) list.Teams.push_back(teamFromItem(item));
      return 0;
    });
  }
  out.teamsLoaded = static_cast<int>(file.Teams.size());
  for (const auto& item : file.Agents) {
    // No lookup comes first, since the stored agents were just cleared; an insert that fails is
    // simply not counted.
    if (createAgent(ctx, item, item.ID)) ++out.agentsImported;
  }
  out.totalTeams = teamCount();
  return out;
}

ImportStatus AgencyAgentsImporter::status(const Context& ctx) const {
  ImportStatus st;
  // A failed listing leaves the total at 0 and the counts empty instead of reporting an error.
  // Agents with teams "a", "a" and "" give a total of 3 and a count of 2 for "a".
  if (auto agents = agentRepo_->List(ctx, "")) {
    st.totalAgents = agents->size();
    for (const auto& a : *agents) {
      if (!a.TeamID.empty()) ++st.teamCounts[a.TeamID];
    }
  }
  if (devTeams_) {
    // The ids are copied under the read lock, so the result stays valid when the list changes
    // later.
    st.teams = devTeams_->withRead([](const config::DevTeamsConfig& list) {
      std::vector<std::string> ids;
      ids.reserve(list.Teams.size());
      for (const auto& t : list.Teams) ids.push_back(t.ID);
      return ids;
    });
  }
  return st;
}

}  // namespace orbilune::service::agents
