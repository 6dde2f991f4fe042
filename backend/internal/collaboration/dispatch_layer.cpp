/*
 * Matches planned tasks to registered agents and keeps the agents' load in step. SelectAgent turns
 * the task's type into an ordered list of roles and asks the registry for each until one yields an
 * agent. DispatchTask then raises that agent's load and stamps the task, and ReleaseAgent takes
 * the load back. The layer keeps no record of its own about who is reserved, so the caller must
 * pair each dispatch with one release.
 */
#include "internal/collaboration/dispatch_layer.h"

#include "internal/constants/constants.h"

namespace orbilune::collaboration {

// The order is a preference, since SelectAgent stops at the first role with an agent. A type
// without a rule, such as "reviewer", is tried as a role of its own name.
std::vector<std::string> candidateRoles(const std::string& agentType) {
  if (agentType == "qa" || agentType == "tester") return {"qa", "backend-dev", "frontend-dev", "backend", "frontend"};
  if (agentType == "designer" || agentType == "document") return {"designer", "document", "frontend-dev", "frontend"};
  if (agentType == "backend-dev") return {"backend", "backend-dev", "reviewer"};
  if (agentType == "frontend-dev") return {"frontend", "frontend-dev", "designer"};
  return {agentType};
}

DispatchLayer::DispatchLayer(std::shared_ptr<agent::AgentRegistry> registry, platform::Logger log,
                             std::shared_ptr<const platform::WallClock> clock)
    : registry_(std::move(registry)), log_(std::move(log)), clock_(std::move(clock)) {}

// Reserves nothing: the load changes only in DispatchTask.
std::string DispatchLayer::SelectAgent(const platform::Context& ctx, const TaskDefinition& def) const {
  for (const std::string& role : candidateRoles(def.AgentType)) {
    if (auto found = registry_->FindBestAgent(ctx, role, constants::GetAgentCapabilities(role))) {
      log_.info()
          .str("task_id", def.ID)
          .str("agent_id", found->ID)
          .str("strategy", def.DispatchStrategy)
          .msg("agent selected");
      return found->ID;
    }
  }
  log_.warn().str("task_id", def.ID).str("agent_type", def.AgentType).msg("no suitable agent found");
  return "";
}

platform::Result<void> DispatchLayer::DispatchTask(const platform::Context&, Task& task,
                                                   const std::string& agentID) const {
  // Reports success with the task untouched, so a caller must look at the task or the id to know
  // whether it was placed.
  if (agentID.empty()) return {};
  registry_->UpdateLoad(agentID, 1);
  task.AssignedAgent = agentID;
  task.Status = std::string(kTaskRunning);
  task.StartedAt = clock_->now();
  log_.info().str("task_id", task.ID).str("agent_id", agentID).msg("task dispatched");
  return {};
}

void DispatchLayer::ReleaseAgent(const std::string& agentID) const {
  if (!agentID.empty()) registry_->UpdateLoad(agentID, -1);
}

DispatchStats DispatchLayer::GetStats() const {
  DispatchStats stats;
  for (const auto& a : registry_->ListAgents("")) {
    ++stats.TotalAgents;
    if (a.Status == agent::kStatusBusy) ++stats.BusyAgents;
    // A full agent that is still online counts in the total alone. One busy agent, one online at
    // load 2 of 2 and one online at 1 of 2 give total 3, busy 1, available 1.
    if (a.Status == agent::kStatusOnline && a.CurrentLoad < a.MaxLoad) ++stats.AvailableAgents;
  }
  return stats;
}

std::shared_ptr<DispatchLayer> NewDispatchLayer(std::shared_ptr<agent::AgentRegistry> registry,
                                                const platform::Logger& log,
                                                std::shared_ptr<const platform::WallClock> clock) {
  return std::make_shared<DispatchLayer>(std::move(registry), log.with("layer", "dispatch"), std::move(clock));
}

}  // namespace orbilune::collaboration
