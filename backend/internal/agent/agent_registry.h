#pragma once
// AgentRegistry: the in-memory table of the agents that can take work now,
// with their status, load, skills and project memberships. The scheduler
// and the dispatch layer pick agents here and move their load; the table
// reaches the agents table only when an agent is registered, unregistered
// or marked offline.
//
// Locks: mu_ guards agents_ and every entry in it. Register and
// RefreshFromDB hold it across their database calls, so a selection never
// sees a half-built table; Unregister and MarkOffline release it first.
// Nothing hands out a reference into the table: every reader gets a copy.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/datetime.h"
#include "internal/repository/agent_repository.h"
#include "internal/repository/agent_skill_repository.h"
#include "internal/repository/project_agent_repository.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"

namespace orbilune::platform::orm {
class Db;
}

namespace orbilune::agent {

inline constexpr std::string_view kStatusOnline = "online";
inline constexpr std::string_view kStatusBusy = "busy";
inline constexpr std::string_view kStatusOffline = "offline";

struct AgentInfo {
  std::string ID;
  std::string Name;
  std::string RoleDescription;
  // "online" (may take more work), "busy" (at its maximum) or "offline".
  std::string Status;
  int MaxLoad = 0;
  // Never below 0 after UpdateLoad.
  int CurrentLoad = 0;
  // Skill names, compared exactly.
  std::vector<std::string> Skills;
  std::vector<std::string> ProjectIDs;
  // Zero for entries loaded by RefreshFromDB.
  model::DateTime RegisteredAt;
  model::DateTime LastSeenAt;

  bool operator==(const AgentInfo&) const = default;
};

struct AgentRegistryDeps {
  // The shared handle; Register's upsert runs on it.
  std::shared_ptr<platform::orm::Db> db;
  std::shared_ptr<repository::AgentRepository> agents;
  std::shared_ptr<repository::AgentSkillRepository> agentSkills;
  std::shared_ptr<repository::ProjectAgentRepository> projectAgents;
  std::shared_ptr<const platform::WallClock> clock;
  // Where the selection lines go, without their date prefix; stderr with
  // the "YYYY/MM/DD HH:MM:SS " prefix when empty.
  std::function<void(std::string_view)> plainLog;
};

class AgentRegistry {
 public:
  explicit AgentRegistry(AgentRegistryDeps deps);
  AgentRegistry(const AgentRegistry&) = delete;
  AgentRegistry& operator=(const AgentRegistry&) = delete;

  // Upserts the agents row (an existing row keeps what the record leaves
  // empty or zero), fills the skills from agent_skills when the record
  // brings none, always takes the projects from project_agents, and stores
  // the entry under its id. A failed upsert changes nothing.
  platform::Result<void> Register(const platform::Context& ctx, AgentInfo info);
  // Drops the entry, then marks the row offline with load 0; that update's
  // error is returned.
  platform::Result<void> Unregister(const platform::Context& ctx, const std::string& id);
  // Stamps the last-seen time; false for an unknown id.
  bool Heartbeat(const platform::Context& ctx, const std::string& id);
  // As Heartbeat, and sets the load as given, then the status from it.
  bool HeartbeatWithLoad(const platform::Context& ctx, const std::string& id, int load);

  // A copy of the entry: the table may replace it at any time.
  std::optional<AgentInfo> GetAgent(const std::string& id) const;
  // Online and busy entries; with a project id, only its members.
  std::vector<AgentInfo> ListAgents(const std::string& projectID) const;
  // The online entry with spare capacity whose id and the task type contain
  // one another (case ignored) and that holds every required skill (case
  // kept), lowest load ratio first; ties go to the first met. Writes one
  // plain log line either way.
  std::optional<AgentInfo> FindBestAgent(const platform::Context& ctx, const std::string& taskType,
                                         const std::vector<std::string>& requiredSkills) const;
  // Rebuilds the table from the online rows of the agents table; on a read
  // failure the table stays as it was.
  platform::Result<void> RefreshFromDB(const platform::Context& ctx);
  // Adds delta (the load never goes below 0) and sets the status from the
  // load: "online" below the maximum, else "busy". Unknown ids are ignored.
  void UpdateLoad(const std::string& id, int delta);
  // The entry goes offline in memory; the row goes offline with load 0
  // (its failure is ignored).
  void MarkOffline(const platform::Context& ctx, const std::string& id);
  // Ids of the entries neither offline nor busy whose last-seen time is
  // older than span, sorted.
  std::vector<std::string> OfflineAgents(std::chrono::system_clock::duration span) const;

  // The scheduler writes agents' rows through the registry's repository.
  const std::shared_ptr<repository::AgentRepository>& agentRepo() const { return agentRepo_; }

 private:
  platform::Result<void> upsertRow(const platform::Context& ctx, const AgentInfo& info) const;
  // Steps shared by Register and RefreshFromDB: skills when the entry has
  // none, projects always; a failed lookup leaves the list empty.
  void fillSkillsAndProjects(const platform::Context& ctx, AgentInfo& info) const;
  void writePlainLog(std::string_view line) const;

  const std::shared_ptr<platform::orm::Db> db_;
  const std::shared_ptr<repository::AgentRepository> agentRepo_;
  const std::shared_ptr<repository::AgentSkillRepository> agentSkillRepo_;
  const std::shared_ptr<repository::ProjectAgentRepository> projectAgentRepo_;
  const std::shared_ptr<const platform::WallClock> clock_;
  const std::function<void(std::string_view)> plainLog_;

  mutable std::shared_mutex mu_;  // guards agents_ and the entries in it
  std::map<std::string, AgentInfo, std::less<>> agents_;
};

std::shared_ptr<AgentRegistry> NewAgentRegistry(AgentRegistryDeps deps);

}  // namespace orbilune::agent
