#pragma once
// Bulk import of ready-made agents and teams. Agents go to the database with
// the public tools linked; teams go to the one in-memory team list, which is
// never written back to devteam.yaml, so imported teams last until the
// server stops while imported agents stay.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/context.h"
#include "pkg/platform/json/field.h"

namespace orbilune::repository {
class AgentRepository;
class AgentSkillRepository;
class SkillRepository;
}  // namespace orbilune::repository
namespace orbilune::config {
class DevTeamStore;
}

namespace orbilune::service::agents {

struct AgentImportItem {
  std::string ID;
  std::string Name;
  std::string RoleDescription;
  std::string TeamID;
  std::string Persona;
  std::string Color;   // read, not used
  std::string Source;  // read, not used
  std::string Category;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("id", &AgentImportItem::ID),
                      json::field("name", &AgentImportItem::Name),
                      json::field("role_description", &AgentImportItem::RoleDescription),
                      json::field("team_id", &AgentImportItem::TeamID),
                      json::field("persona", &AgentImportItem::Persona),
                      json::field("color", &AgentImportItem::Color),
                      json::field("source", &AgentImportItem::Source),
                      json::field("category", &AgentImportItem::Category)};
  }
};

struct TeamImportItem {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Icon;  // read, not used

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("id", &TeamImportItem::ID), json::field("name", &TeamImportItem::Name),
                      json::field("description", &TeamImportItem::Description),
                      json::field("icon", &TeamImportItem::Icon)};
  }
};

// The import file as load-teams and reset-teams read it; other keys are ignored.
struct AgencyImportFile {
  std::vector<TeamImportItem> Teams;
  std::vector<AgentImportItem> Agents;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("teams", &AgencyImportFile::Teams),
                      json::field("agents", &AgencyImportFile::Agents)};
  }
};

// What a file run changed; totalTeams is the list's size afterwards.
struct TeamFileOutcome {
  int teamsLoaded = 0;
  int agentsImported = 0;
  int teamsSkipped = 0;
  std::size_t totalTeams = 0;
};

struct ImportStatus {
  std::size_t totalAgents = 0;
  std::map<std::string, int> teamCounts;  // by non-empty team_id
  std::vector<std::string> teams;         // ids in list order
};

// The name a nameless item's id is made from: blanks become "-", then
// lower case ("Content Writer" gives "content-writer").
std::string agentIDFromName(const std::string& name);

// The first candidate of the import file that exists: tmp/, ./tmp/ and
// ../tmp/agency_agents_import.json under workingDir (empty: the process's
// working directory).
std::optional<std::filesystem::path> findAgencyImportFile(const std::filesystem::path& workingDir = {});

// Failures of single agents, links and lookups only lower the counts;
// nothing done is undone when a later step fails.
class AgencyAgentsImporter {
 public:
  // devTeams may be null: then no team is ever added and the file routes
  // refuse. workingDir is where the import file is looked for (empty: the
  // process's working directory).
  AgencyAgentsImporter(std::shared_ptr<repository::AgentRepository> agentRepo,
                       std::shared_ptr<repository::AgentSkillRepository> agentSkillRepo,
                       std::shared_ptr<repository::SkillRepository> skillRepo,
                       std::shared_ptr<config::DevTeamStore> devTeams, std::filesystem::path workingDir = {});

  bool hasTeamList() const { return devTeams_ != nullptr; }
  std::size_t teamCount() const;
  std::optional<std::filesystem::path> findImportFile() const { return findAgencyImportFile(workingDir_); }

  // Deletes every agent row; their skill and project links stay.
  void clearAllAgents(const platform::Context& ctx) const;
  void clearAllTeams() const;
  // Adds the items whose id the list lacks, searching it as it grows;
  // the number added.
  int initTeams(const std::vector<TeamImportItem>& items) const;
  // The number of items that exist or were created.
  int importAgents(const platform::Context& ctx, const std::vector<AgentImportItem>& items) const;

  // Adds the file's teams the list lacks and creates the file's agents
  // whose id (as written) is not stored yet.
  TeamFileOutcome loadTeams(const platform::Context& ctx, const AgencyImportFile& file) const;
  // Keeps only the "devteam" teams, replaces all agents and appends every
  // file team without a duplicate check.
  TeamFileOutcome resetTeams(const platform::Context& ctx, const AgencyImportFile& file) const;

  ImportStatus status(const platform::Context& ctx) const;

 private:
  // Creates the agent and links the public tools; false when the insert fails.
  bool createAgent(const platform::Context& ctx, const AgentImportItem& item, const std::string& id) const;

  std::shared_ptr<repository::AgentRepository> agentRepo_;
  std::shared_ptr<repository::AgentSkillRepository> agentSkillRepo_;
  std::shared_ptr<repository::SkillRepository> skillRepo_;
  std::shared_ptr<config::DevTeamStore> devTeams_;
  std::filesystem::path workingDir_;
};

}  // namespace orbilune::service::agents
