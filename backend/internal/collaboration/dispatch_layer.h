#pragma once
// The dispatch step of a collaboration run: picks an agent of the registry
// for a planned task by the roles that may do its kind of work, reserves
// it, and frees it again when the task's turn ends. It knows nothing of the
// run; the registry holds every agent's status and load.

#include <memory>
#include <string>
#include <vector>

#include "internal/agent/agent_registry.h"
#include "internal/collaboration/run_records.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"

namespace orbilune::collaboration {

struct DispatchStats {
  int TotalAgents = 0;
  int BusyAgents = 0;
  int AvailableAgents = 0;

  bool operator==(const DispatchStats&) const = default;
};

// The roles tried, in order, for a task's agent_type (compared exactly).
std::vector<std::string> candidateRoles(const std::string& agentType);

class DispatchLayer {
 public:
  DispatchLayer(std::shared_ptr<agent::AgentRegistry> registry, platform::Logger log,
                std::shared_ptr<const platform::WallClock> clock);

  // The id of the first candidate role's best agent that holds the role's
  // default skills; empty when no role yields one.
  std::string SelectAgent(const platform::Context& ctx, const TaskDefinition& def) const;
  // Raises the agent's load and marks the task running on it; an empty id
  // changes nothing. Never fails.
  platform::Result<void> DispatchTask(const platform::Context& ctx, Task& task, const std::string& agentID) const;
  // Lowers the agent's load; an empty id does nothing.
  void ReleaseAgent(const std::string& agentID) const;
  // Over the registry's online and busy agents.
  DispatchStats GetStats() const;

  const std::shared_ptr<agent::AgentRegistry>& Registry() const { return registry_; }

 private:
  const std::shared_ptr<agent::AgentRegistry> registry_;
  const platform::Logger log_;
  const std::shared_ptr<const platform::WallClock> clock_;
};

// The logger gains layer = "dispatch".
std::shared_ptr<DispatchLayer> NewDispatchLayer(std::shared_ptr<agent::AgentRegistry> registry,
                                                const platform::Logger& log,
                                                std::shared_ptr<const platform::WallClock> clock);

}  // namespace orbilune::collaboration
