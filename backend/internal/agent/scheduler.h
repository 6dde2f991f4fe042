#pragma once
// The scheduler: tasks that clients send over the WebSocket become pending
// rows, and each is offered to the best agent for its type. A task is
// claimed only for an agent whose runtime is registered here, so no row is
// marked running, and no agent's capacity used, for work nothing will do.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/agent/agent_registry.h"
#include "internal/agent/agent_runtime.h"
#include "internal/model/task.h"
#include "internal/repository/task_repository.h"
#include "internal/service/task/task_queue.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/channel.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/task_group.h"

namespace orbilune::websocket {
struct WSMessage;
}

namespace orbilune::agent {

struct SchedulerDeps {
  std::shared_ptr<AgentRegistry> registry;
  std::shared_ptr<repository::TaskRepository> taskRepo;
  std::shared_ptr<service::task::TaskQueueBridge> taskQ;
  // Kept for the agents' use; the scheduler itself asks no model.
  std::shared_ptr<llm::LLMProvider> llmProvider;
  platform::Logger logger;
  // Where the plain error line goes, without its date prefix; stderr with
  // the "YYYY/MM/DD HH:MM:SS " prefix when empty.
  std::function<void(std::string_view)> plainLog;
};

class Scheduler {
 public:
  static constexpr std::size_t kQueueCapacity = 256;
  static constexpr int kPendingBatch = 100;

  explicit Scheduler(SchedulerDeps deps);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // The intake of one task frame: its payload's project_id, type, priority
  // and payload become a submitted task. Nothing goes back to the client.
  void routeTaskToScheduler(const std::string& clientId, const websocket::WSMessage& frame);

  // Stores task as a pending row, tries one dispatch, and otherwise queues
  // it (never waiting) for the dispatch loop's second try. A null task is
  // ignored.
  platform::Result<void> Submit(const platform::Context& ctx, const std::shared_ptr<model::Task>& task);
  // Runs the dispatch loop until ctx ends, Close, or the scheduler goes.
  void Start(const platform::Context& ctx);
  // One dispatch try for each of up to 100 pending rows, most urgent first.
  platform::Result<void> DispatchPending(const platform::Context& ctx);
  // Picks and claims as a dispatch does, without handing anything over:
  // the chosen agent when a task was claimed.
  platform::Result<std::optional<AgentInfo>> ScheduleTask(const platform::Context& ctx, const model::Task& task);
  // One task less for the agent, then DispatchPending.
  void ReleaseAgent(const platform::Context& ctx, const std::string& agentID);
  void RegisterRuntime(const std::string& agentID, std::shared_ptr<TaskHandler> runtime);
  // Closes the queue; later submissions are stored and not queued.
  void Close();

 private:
  struct Claim {
    AgentInfo agent;
    model::Task task;
    std::shared_ptr<TaskHandler> runtime;
  };
  // Steps up to the claim and the load: none when no agent with a runtime
  // fits or nothing could be claimed; the claim's error when it failed.
  platform::Result<std::optional<Claim>> claimFor(const platform::Context& ctx, const model::Task& task);
  bool tryDispatchOne(const platform::Context& ctx, const model::Task& task);
  void dispatchLoop(const platform::Context& ctx);
  void writePlainLog(std::string_view line) const;

  const std::shared_ptr<AgentRegistry> registry_;
  const std::shared_ptr<repository::TaskRepository> taskRepo_;
  const std::shared_ptr<service::task::TaskQueueBridge> taskQ_;
  const std::shared_ptr<llm::LLMProvider> llmProvider_;
  const platform::Logger logger_;
  const std::function<void(std::string_view)> plainLog_;
  platform::Channel<std::shared_ptr<model::Task>> taskCh_{kQueueCapacity};

  std::mutex mu_;  // guards runtimes_ and closed_
  std::map<std::string, std::shared_ptr<TaskHandler>, std::less<>> runtimes_;
  bool closed_ = false;

  // Last: the loop and the hand-overs end before the state above goes.
  platform::TaskGroup tasks_;
};

// The skills a task type asks of its agent.
std::vector<std::string> requiredSkillsFor(std::string_view taskType);

std::shared_ptr<Scheduler> NewScheduler(SchedulerDeps deps);

}  // namespace orbilune::agent
