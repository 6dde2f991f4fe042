/*
 * Keeps a table of agents in memory under one reader-writer lock and picks the least loaded match
 * for a task. Entries arrive by registration, which writes the database row first, or by a rebuild
 * from the online rows. Load reports and deltas then change memory alone, and each recomputes the
 * status that selection tests together with the load. Going offline touches both sides, memory
 * first and the row after the lock is released.
 */
#include "internal/agent/agent_registry.h"

#include <algorithm>
#include <mutex>

#include "pkg/platform/format.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/stderr_log.h"
#include "pkg/platform/unicode/case_map.h"
#include "pkg/platform/value.h"

namespace orbilune::agent {
namespace {

using platform::Context;
using platform::Result;

// One statement, so a concurrent writer of the row (the agent routes) never
// sees it half-merged: empty texts and zero numbers keep what is stored.
constexpr std::string_view kUpsertAgent = R"(
INSERT INTO agents (id, name, role_description, status, max_load, current_load, created_at, updated_at)
VALUES (?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT(id) DO UPDATE SET
  name = CASE WHEN excluded.name <> '' THEN excluded.name ELSE agents.name END,
  role_description = CASE WHEN excluded.role_description <> '' THEN excluded.role_description
                          ELSE agents.role_description END,
  status = CASE WHEN excluded.status <> '' THEN excluded.status ELSE agents.status END,
  max_load = CASE WHEN excluded.max_load <> 0 THEN excluded.max_load ELSE agents.max_load END,
  current_load = CASE WHEN excluded.current_load <> 0 THEN excluded.current_load ELSE agents.current_load END,
  updated_at = excluded.updated_at)";

// An empty required list gives true. Skills {a, b} against required {a, c} fail on c.
bool holdsAll(const std::vector<std::string>& skills, const std::vector<std::string>& required) {
  return std::ranges::all_of(required, [&](const std::string& s) { return std::ranges::find(skills, s) != skills.end(); });
}

// Overwrites whatever status was there, offline included. A load of 2 with a maximum of 3 gives
// online, 3 of 3 gives busy, and a maximum of 0 gives busy for a load of 0.
void setStatusFromLoad(AgentInfo& a) {
  a.Status = a.CurrentLoad < a.MaxLoad ? kStatusOnline : kStatusBusy;
}

// Wraps the names in one value, so the log line can print the whole list through a single %v.
platform::Value textList(const std::vector<std::string>& items) {
  platform::Value::List out;
  out.reserve(items.size());
  for (const auto& s : items) out.emplace_back(s);
  return platform::Value(std::move(out));
}

}  // namespace

// The clock is checked here, while the database and the skill and project repositories are tested
// where they are used. The agent repository is used untested, so it must be set.
AgentRegistry::AgentRegistry(AgentRegistryDeps deps)
    : db_(std::move(deps.db)),
      agentRepo_(std::move(deps.agents)),
      agentSkillRepo_(std::move(deps.agentSkills)),
      projectAgentRepo_(std::move(deps.projectAgents)),
      clock_(platform::requireClock(std::move(deps.clock), "AgentRegistry")),
      plainLog_(std::move(deps.plainLog)) {}

// FindBestAgent calls this with the lock held, so a plainLog function must not call back into the
// registry.
void AgentRegistry::writePlainLog(std::string_view line) const {
  if (plainLog_) {
    plainLog_(line);
  } else {
    platform::stderrLog(line);
  }
}

// The values follow the statement's column order. The same time is bound for created_at and
// updated_at, but the conflict branch leaves created_at out, so an existing row keeps its first
// one.
Result<void> AgentRegistry::upsertRow(const Context& ctx, const AgentInfo& info) const {
  if (!db_) return platform::fail("agent registry: no database");
  const auto now = model::DateTime::nowUTC(*clock_).Value();
  auto r = db_->exec(ctx, kUpsertAgent,
                     {info.ID, info.Name, info.RoleDescription, info.Status, info.MaxLoad, info.CurrentLoad, now, now});
  if (!r) return platform::fail(r.error());
  return {};
}

void AgentRegistry::fillSkillsAndProjects(const Context& ctx, AgentInfo& info) const {
  // Skills brought by the record win outright: with even one present, the stored ones are not
  // read, and the two lists are not merged.
  if (info.Skills.empty() && agentSkillRepo_) {
    if (auto skills = agentSkillRepo_->GetSkillsByAgent(ctx, info.ID)) {
      for (const auto& s : *skills) info.Skills.push_back(s.Name);
    }
  }
  // Membership is the database's, whatever the record brought.
  info.ProjectIDs.clear();
  if (projectAgentRepo_) {
    if (auto projects = projectAgentRepo_->GetProjectsByAgent(ctx, info.ID)) {
      for (const auto& p : *projects) info.ProjectIDs.push_back(p.ID);
    }
  }
}

// Holding the lock over both the upsert and the insert keeps row and entry in step when two calls
// register the same id.
Result<void> AgentRegistry::Register(const Context& ctx, AgentInfo info) {
  std::unique_lock lock(mu_);
  info.RegisteredAt = info.LastSeenAt = model::DateTime::nowUTC(*clock_);
  if (auto r = upsertRow(ctx, info); !r) return r;
  fillSkillsAndProjects(ctx, info);
  // Copied first, so the key does not refer into the record that is being moved.
  std::string id = info.ID;
  agents_.insert_or_assign(std::move(id), std::move(info));
  return {};
}

// The inner scope frees the lock before the database write, so readers do not wait for it. If that
// write fails, the entry is already gone.
Result<void> AgentRegistry::Unregister(const Context& ctx, const std::string& id) {
  {
    std::unique_lock lock(mu_);
    agents_.erase(id);
  }
  return agentRepo_->UpdateStatus(ctx, id, std::string(kStatusOffline), 0);
}

// Leaves status and load alone, so an entry marked offline stays offline.
bool AgentRegistry::Heartbeat(const Context&, const std::string& id) {
  std::unique_lock lock(mu_);
  auto it = agents_.find(id);
  if (it == agents_.end()) return false;
  it->second.LastSeenAt = model::DateTime::nowUTC(*clock_);
  return true;
}

// The reported load replaces what UpdateLoad has added up so far. Because the status is
// recomputed, this call can bring an offline entry back.
bool AgentRegistry::HeartbeatWithLoad(const Context&, const std::string& id, int load) {
  std::unique_lock lock(mu_);
  auto it = agents_.find(id);
  if (it == agents_.end()) return false;
  it->second.LastSeenAt = model::DateTime::nowUTC(*clock_);
  it->second.CurrentLoad = load;  // as reported, not clamped
  setStatusFromLoad(it->second);
  return true;
}

std::optional<AgentInfo> AgentRegistry::GetAgent(const std::string& id) const {
  std::shared_lock lock(mu_);
  auto it = agents_.find(id);
  if (it == agents_.end()) return std::nullopt;
  return it->second;
}

// An empty project id means no filter. The result comes in id order, as the map is sorted by key.
std::vector<AgentInfo> AgentRegistry::ListAgents(const std::string& projectID) const {
  std::shared_lock lock(mu_);
  std::vector<AgentInfo> out;
  for (const auto& [id, a] : agents_) {
    if (a.Status != kStatusOnline && a.Status != kStatusBusy) continue;
    if (!projectID.empty() && std::ranges::find(a.ProjectIDs, projectID) == a.ProjectIDs.end()) continue;
    out.push_back(a);
  }
  return out;
}

std::optional<AgentInfo> AgentRegistry::FindBestAgent(const Context&, const std::string& taskType,
                                                      const std::vector<std::string>& requiredSkills) const {
  std::shared_lock lock(mu_);
  const std::string wanted = platform::toLowerUnicode(taskType);
  const AgentInfo* best = nullptr;
  // With loads of 0 or more, a candidate has a maximum above 0 and a ratio below 1.0, so the
  // division is sound and the first candidate beats this start value.
  double bestRatio = 1.0;
  int candidates = 0;
  for (const auto& [key, a] : agents_) {
    if (a.Status != kStatusOnline || a.CurrentLoad >= a.MaxLoad) continue;
    const std::string id = platform::toLowerUnicode(a.ID);
    // Either text may contain the other: task type "Coder" matches id "coder-1", and "coder-task"
    // matches id "coder". An empty task type matches every id.
    if (id.find(wanted) == std::string::npos && wanted.find(id) == std::string::npos) continue;
    if (!requiredSkills.empty() && !holdsAll(a.Skills, requiredSkills)) continue;
    ++candidates;
    const double ratio = static_cast<double>(a.CurrentLoad) / static_cast<double>(a.MaxLoad);
    // 1 of 4 (0.25) beats 1 of 2 (0.50). The strict comparison keeps the earlier id on a tie.
    if (ratio < bestRatio) {
      bestRatio = ratio;
      // Pointing into the table is fine only while the lock is held; the entry is copied on
      // return, before the lock goes.
      best = &a;
    }
  }
  if (best) {
    writePlainLog(platform::sprintf("[registry] FindBestAgent: selected agent_id=%s, name=%s, load_ratio=%.2f for task_type=%s",
                                    best->ID, best->Name, bestRatio, taskType));
    return *best;
  }
  writePlainLog(platform::sprintf(
      "[registry] FindBestAgent: no suitable agent found for task_type=%s, required_skills=%v, total_agents=%d, "
      "candidates=%d",
      taskType, textList(requiredSkills), static_cast<int64_t>(agents_.size()), candidates));
  return std::nullopt;
}

Result<void> AgentRegistry::RefreshFromDB(const Context& ctx) {
  std::unique_lock lock(mu_);
  auto rows = agentRepo_->GetByStatus(ctx, std::string(kStatusOnline));
  if (!rows) return platform::fail(rows.error());
  // Filled aside and moved in at the end, so a failed read leaves the old table. Entries whose row
  // is not online disappear with the swap.
  std::map<std::string, AgentInfo, std::less<>> fresh;
  for (const auto& row : *rows) {
    AgentInfo info{.ID = row.ID,
                   .Name = row.Name,
                   .Status = row.Status,
                   .MaxLoad = row.MaxLoad,
                   .CurrentLoad = row.CurrentLoad};
    fillSkillsAndProjects(ctx, info);
    fresh.insert_or_assign(row.ID, std::move(info));
  }
  agents_ = std::move(fresh);
  return {};
}

void AgentRegistry::UpdateLoad(const std::string& id, int delta) {
  std::unique_lock lock(mu_);
  auto it = agents_.find(id);
  if (it == agents_.end()) return;
  // A load of 1 with delta -3 becomes 0, not -2, so a surplus release cannot create spare
  // capacity.
  it->second.CurrentLoad = std::max(0, it->second.CurrentLoad + delta);
  setStatusFromLoad(it->second);
}

// Unlike Unregister, this keeps the entry and its load in memory. The row is updated even when the
// id is not in the table.
void AgentRegistry::MarkOffline(const Context& ctx, const std::string& id) {
  {
    std::unique_lock lock(mu_);
    if (auto it = agents_.find(id); it != agents_.end()) it->second.Status = kStatusOffline;
  }
  (void)agentRepo_->UpdateStatus(ctx, id, std::string(kStatusOffline), 0);
}

std::vector<std::string> AgentRegistry::OfflineAgents(std::chrono::system_clock::duration span) const {
  std::shared_lock lock(mu_);
  // With a span of 5 minutes at 12:10 the cutoff is 12:05: an entry last seen at 12:04 is listed,
  // one seen at exactly 12:05 is not. Nothing is marked here; that is left to the caller.
  const model::DateTime cutoff(clock_->now() - span, std::chrono::seconds(0));
  std::vector<std::string> out;
  for (const auto& [id, a] : agents_) {
    if (a.Status == kStatusOffline || a.Status == kStatusBusy) continue;
    if (a.LastSeenAt.before(cutoff)) out.push_back(a.ID);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::shared_ptr<AgentRegistry> NewAgentRegistry(AgentRegistryDeps deps) {
  return std::make_shared<AgentRegistry>(std::move(deps));
}

}  // namespace orbilune::agent
