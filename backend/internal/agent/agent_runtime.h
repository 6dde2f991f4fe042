#pragma once
// The live side of one agent: an event loop that answers chat messages per
// project and carries out tasks, a heartbeat that keeps the agent's row
// online, and the frames it sends to the project's room.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "internal/agent/experience_store.h"
#include "internal/repository/agent_repository.h"
#include "internal/repository/task_repository.h"
#include "pkg/llm/chat.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/background.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/logger.h"
#include "pkg/websocket/broadcaster.h"

namespace orbilune::platform::orm {
class Db;
}

namespace orbilune::agent {

class SkillExecutor;

struct AgentConfig {
  std::string ID;
  std::string Name;
  // The agent's system prompt.
  std::string RoleDescription;
  int MaxLoad = 0;
  std::shared_ptr<llm::LLMProvider> LLMProvider;
  std::shared_ptr<websocket::Broadcaster> WSHub;
};

struct AgentMessage {
  std::string ProjectID;
  std::string SenderID;
  std::string Content;
};

struct AgentTask {
  std::string TaskID;
  std::string ProjectID;
  std::string TaskType;
  std::string Payload;  // raw JSON
};

// One project's conversation, oldest first.
struct Session {
  std::string ProjectID;
  std::vector<llm::Message> Messages;
};

// What a runtime is made with beyond its agent's configuration.
struct AgentRuntimeOptions {
  std::shared_ptr<platform::orm::Db> db;
  platform::Logger logger;
  // The agent's skill executor; nothing here runs skills yet.
  std::shared_ptr<SkillExecutor> skills;
  std::size_t messageCapacity = 100;
  std::size_t taskCapacity = 100;
  std::shared_ptr<const platform::WallClock> clock;
};

// What the scheduler hands a claimed task to.
class TaskHandler {
 public:
  virtual ~TaskHandler() = default;
  virtual platform::Result<void> HandleTask(const std::string& taskID, const std::string& projectID,
                                            const std::string& taskType, const std::string& payload) = 0;
};

class AgentRuntime final : public TaskHandler {
 public:
  static constexpr auto kHeartbeatInterval = std::chrono::seconds(30);

  AgentRuntime(AgentConfig config, AgentRuntimeOptions options);
  ~AgentRuntime() override;
  AgentRuntime(const AgentRuntime&) = delete;
  AgentRuntime& operator=(const AgentRuntime&) = delete;

  // The event loop and the heartbeat loop, until Stop.
  void Start();
  // Cancels the runtime's context and waits for both loops.
  void Stop();

  // Queue for the event loop without waiting; a full queue drops it.
  void SubmitMessage(const std::string& projectID, const std::string& senderID, const std::string& text);
  void SubmitTask(const std::string& taskID, const std::string& projectID, const std::string& taskType,
                  const std::string& payload);

  // One chat turn: the project's conversation, the relevant experiences and
  // the text to the model; the reply (or the error) to the project's room.
  platform::Result<void> ReceiveMessage(const std::string& projectID, const std::string& senderID,
                                        const std::string& text);
  // Runs the task with its payload as the request's extra fields, stores
  // the outcome on its row and reports a result to the project's room.
  platform::Result<void> HandleTask(const std::string& taskID, const std::string& projectID,
                                    const std::string& taskType, const std::string& payload) override;
  // The row online, with the number of conversations as its load.
  void Heartbeat();

  // Called with every message the event loop takes, before it is handled.
  void SetRuntimeRecv(std::function<void(const AgentMessage&)> recv);

  const std::string& id() const { return id_; }

 private:
  void eventLoop(const platform::Context& ctx);
  void heartbeatLoop(const platform::Context& ctx);
  // The model's messages: the role, the experiences when there are any.
  std::vector<llm::Message> systemMessages(const std::vector<std::string>& experiences) const;
  platform::Result<void> send(const std::string& type, const std::string& room, std::string payload) const;
  platform::Result<void> broadcastError(const std::string& room, const std::string& text) const;

  const std::string id_;
  const AgentConfig config_;
  const std::shared_ptr<llm::LLMProvider> llm_;
  const std::shared_ptr<SkillExecutor> skills_;
  ExperienceStore memory_;
  const std::shared_ptr<platform::orm::Db> db_;
  const std::shared_ptr<repository::AgentRepository> agentRepo_;
  const std::shared_ptr<repository::TaskRepository> taskRepo_;
  const std::shared_ptr<websocket::Broadcaster> wsHub_;
  const platform::Logger logger_;
  const std::shared_ptr<const platform::WallClock> clock_;
  // The runtime's context and its cancel function.
  const std::pair<platform::Context, platform::CancelFunc> scope_;

  // The two inboxes of the event loop. Lock order: mu_ (sessions) and
  // inboxMutex_ are never held together.
  const std::size_t msgCapacity_;
  const std::size_t taskCapacity_;
  std::mutex inboxMutex_;  // guards msgCh_, taskCh_, runtimeRecv_
  std::condition_variable inboxReady_;
  std::deque<AgentMessage> msgCh_;
  std::deque<AgentTask> taskCh_;
  std::function<void(const AgentMessage&)> runtimeRecv_;

  mutable std::shared_mutex mu_;  // guards sessions_ and each conversation
  std::map<std::string, Session, std::less<>> sessions_;

  // Last: both loops end before the state above goes.
  std::mutex loopsMutex_;  // guards loops_
  std::vector<platform::Task> loops_;
};

// A frame of the runtime's own: type, room, from, payload, seq (µs since
// the epoch) and time (RFC 3339, UTC, whole seconds), in that order.
std::string encodeRuntimeFrame(const std::string& type, const std::string& room, const std::string& from,
                               const std::string& payload, std::chrono::system_clock::time_point at);

std::shared_ptr<AgentRuntime> NewAgentRuntime(AgentConfig config, AgentRuntimeOptions options);

}  // namespace orbilune::agent
