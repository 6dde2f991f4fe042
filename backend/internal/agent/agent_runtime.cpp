/*
 * Runs one agent on two background loops that share a cancellable context: one drains the message
 * and task inboxes, the other writes the agent's online status and load. Submitted work is queued
 * under inboxMutex_ and taken one item at a time, then turned into a model request built from the
 * role text, recalled experiences and the user's text. Chat turns extend a per-project session
 * guarded by mu_, while task outcomes go to the task row. Both report to the project's room as
 * JSON frames through the hub. The destructor calls Stop, which joins the loops while the members
 * they use still exist.
 */
#include "internal/agent/agent_runtime.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "pkg/platform/call_limit.h"
#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json_escape.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::agent {

using platform::Context;
using platform::Result;

namespace {

constexpr auto kHeartbeatTimeout = std::chrono::seconds(5);
constexpr const char* kModel = "default";
constexpr double kChatTemperature = 0.7;
constexpr double kTaskTemperature = 0.5;
constexpr int64_t kMaxTokens = 2048;

// The result carries its own quotes, so callers splice it straight into a JSON text.
std::string jsonString(std::string_view s) {
  std::string out;
  platform::appendJsonString(out, s, platform::JsonEscape::GoEncoder);
  return out;
}

// The payload as an object: null is an empty map, any other non-object is
// an error.
Result<nlohmann::json> decodePayloadObject(const std::string& payload) {
  // Validity is judged on the original bytes. The parser then gets a copy with replacement runes,
  // because nlohmann rejects malformed UTF-8, and the false argument makes it return a discarded
  // value instead of throwing.
  if (!platform::json::isValidJson(payload)) return platform::fail(platform::json::syntaxError(payload));
  auto parsed = nlohmann::json::parse(platform::withReplacementRunes(payload), nullptr, false);
  if (parsed.is_discarded()) return platform::fail(platform::json::syntaxError(payload));
  if (parsed.is_null()) return nlohmann::json::object();
  if (!parsed.is_object()) {
    return platform::fail(std::string("json: cannot unmarshal ") + platform::json::typeName(parsed) +
                          " into Go value of type map[string]interface {}");
  }
  return parsed;
}

}  // namespace

// The payload is spliced in unescaped, so it must already be valid JSON; an empty one becomes
// null. The other strings are escaped here.
std::string encodeRuntimeFrame(const std::string& type, const std::string& room, const std::string& from,
                               const std::string& payload, std::chrono::system_clock::time_point at) {
  // A time 1.5 s after the epoch gives seq 1500000.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  std::string out = "{\"type\":" + jsonString(type) + ",\"room\":" + jsonString(room) +
                    ",\"from\":" + jsonString(from) + ",\"payload\":" + (payload.empty() ? "null" : payload) +
                    ",\"seq\":" + std::to_string(micros) + ",\"time\":" + jsonString(platform::rfc3339UTC(at)) + "}";
  return out;
}

// The order of the members matters: id_ is copied before config is moved, llm_ and wsHub_ read the
// moved-to config_, and the stores copy options.clock before clock_ takes it. A capacity of 0
// becomes 1, since with 0 every submission would be dropped.
AgentRuntime::AgentRuntime(AgentConfig config, AgentRuntimeOptions options)
    : id_(config.ID),
      config_(std::move(config)),
      llm_(config_.LLMProvider),
      skills_(std::move(options.skills)),
      memory_(id_, options.db, options.logger, options.clock),
      db_(options.db),
      agentRepo_(repository::NewAgentRepository(options.db, options.clock)),
      taskRepo_(repository::NewTaskRepository(options.db, options.clock)),
      wsHub_(config_.WSHub),
      logger_(options.logger),
      clock_(platform::requireClock(std::move(options.clock), "AgentRuntime")),
      scope_(platform::WithCancel(Context::Background())),
      msgCapacity_(options.messageCapacity == 0 ? 1 : options.messageCapacity),
      taskCapacity_(options.taskCapacity == 0 ? 1 : options.taskCapacity) {}

AgentRuntime::~AgentRuntime() { Stop(); }

std::shared_ptr<AgentRuntime> NewAgentRuntime(AgentConfig config, AgentRuntimeOptions options) {
  return std::make_shared<AgentRuntime>(std::move(config), std::move(options));
}

void AgentRuntime::Start() {
  {
    // Stop cancels scope_ for good, so a runtime is started once and not restarted. The loops hold
    // a bare this, which the join in Stop keeps valid.
    std::lock_guard lk(loopsMutex_);
    loops_.push_back(platform::spawn(scope_.first, [this](const Context& ctx) { eventLoop(ctx); }));
    loops_.push_back(platform::spawn(scope_.first, [this](const Context& ctx) { heartbeatLoop(ctx); }));
  }
  logger_.info().str("agent_id", id_).msg("agent runtime started");
}

// Cancels first so the loops can end, then takes the handles out under the lock and joins without
// it. A repeated call finds no loops and returns. A task under way isn't interrupted, because its
// model call doesn't derive from scope_, so the join can last until that call ends or reaches its
// limit.
void AgentRuntime::Stop() {
  scope_.second();
  std::vector<platform::Task> loops;
  {
    std::lock_guard lk(loopsMutex_);
    loops.swap(loops_);
  }
  if (loops.empty()) return;
  for (auto& loop : loops) loop.cancelAndJoin();
  logger_.info().str("agent_id", id_).msg("agent runtime stopped");
}

// The event loop copies the callback when it takes a message, so the old one may still run briefly
// after this returns.
void AgentRuntime::SetRuntimeRecv(std::function<void(const AgentMessage&)> recv) {
  std::lock_guard lk(inboxMutex_);
  runtimeRecv_ = std::move(recv);
}

void AgentRuntime::SubmitMessage(const std::string& projectID, const std::string& senderID, const std::string& text) {
  {
    std::lock_guard lk(inboxMutex_);
    // The size test and the push share one lock, so the queue can't pass its capacity. The message
    // being handled has already left the queue and doesn't count.
    if (msgCh_.size() < msgCapacity_) {
      msgCh_.push_back(AgentMessage{projectID, senderID, text});
      inboxReady_.notify_one();
      return;
    }
  }
  logger_.warn().str("project_id", projectID).msg("msgCh full, dropping message");
}

void AgentRuntime::SubmitTask(const std::string& taskID, const std::string& projectID, const std::string& taskType,
                              const std::string& payload) {
  {
    std::lock_guard lk(inboxMutex_);
    if (taskCh_.size() < taskCapacity_) {
      taskCh_.push_back(AgentTask{taskID, projectID, taskType, payload});
      inboxReady_.notify_one();
      return;
    }
  }
  logger_.warn().str("task_id", taskID).msg("taskCh full, dropping task");
}

void AgentRuntime::eventLoop(const Context& ctx) {
  logger_.debug().str("agent_id", id_).msg("event loop started");
  // Taking inboxMutex_ before notifying keeps a cancellation from falling between the loop's test
  // of the predicate and its sleep, which would leave it waiting forever.
  const Context::Registration wake = ctx.onDone([this] {
    std::lock_guard lk(inboxMutex_);
    inboxReady_.notify_all();
  });
  for (;;) {
    std::optional<AgentMessage> message;
    std::optional<AgentTask> task;
    std::function<void(const AgentMessage&)> recv;
    {
      std::unique_lock lk(inboxMutex_);
      inboxReady_.wait(lk, [&] { return ctx.isDone() || !msgCh_.empty() || !taskCh_.empty(); });
      // Cancellation is tested before the queues, so items still waiting at Stop are not handled.
      if (ctx.isDone()) break;
      // Messages go first: with two messages and one task queued, the task is taken third.
      if (!msgCh_.empty()) {
        message = std::move(msgCh_.front());
        msgCh_.pop_front();
        // Copied so the callback runs without inboxMutex_ held and may itself submit work.
        recv = runtimeRecv_;
      } else {
        task = std::move(taskCh_.front());
        taskCh_.pop_front();
      }
    }
    if (message) {
      if (recv) recv(*message);
      if (auto r = ReceiveMessage(message->ProjectID, message->SenderID, message->Content); !r) {
        logger_.warn().err(r.error()).str("project_id", message->ProjectID).msg("receive_message error");
      }
    } else if (task) {
      if (auto r = HandleTask(task->TaskID, task->ProjectID, task->TaskType, task->Payload); !r) {
        logger_.warn().err(r.error()).str("task_id", task->TaskID).msg("handle_task error");
      }
    }
  }
  logger_.debug().str("agent_id", id_).msg("event loop stopped");
}

void AgentRuntime::heartbeatLoop(const Context& ctx) {
  // The first beat comes at once, so the row doesn't wait a whole interval to show online.
  Heartbeat();
  while (!ctx.waitFor(kHeartbeatInterval)) Heartbeat();
}

void AgentRuntime::Heartbeat() {
  int load = 0;
  {
    // The lock is dropped before the database write, so a slow write doesn't hold up chat turns.
    std::shared_lock lk(mu_);
    for (const auto& [project, session] : sessions_) {
      if (!session.Messages.empty()) ++load;
    }
  }
  // Built on Background, so a beat under way at Stop still finishes, within this timeout.
  auto [ctx, cancel] = platform::WithTimeout(Context::Background(), kHeartbeatTimeout);
  auto updated = agentRepo_->UpdateStatus(ctx, id_, "online", load);
  cancel();
  if (!updated) logger_.warn().err(updated.error()).str("agent_id", id_).msg("failed to update heartbeat");
}

// Experiences "a" and "b" give a second system message ending in "- a\n- b\n".
std::vector<llm::Message> AgentRuntime::systemMessages(const std::vector<std::string>& experiences) const {
  std::vector<llm::Message> messages{{"system", config_.RoleDescription}};
  if (!experiences.empty()) {
    std::string text = "Prior relevant experiences:\n";
    for (const auto& e : experiences) text += "- " + e + "\n";
    messages.push_back({"system", std::move(text)});
  }
  return messages;
}

// The sender is ignored, so everyone in a project shares one conversation. The user's text stays
// in it even when the turn fails, and goes out again with the next one.
Result<void> AgentRuntime::ReceiveMessage(const std::string& projectID, const std::string&, const std::string& text) {
  std::vector<llm::Message> conversation;
  {
    std::unique_lock lk(mu_);
    Session& session = sessions_.try_emplace(projectID, Session{projectID, {}}).first->second;
    session.Messages.push_back({"user", text});
    // Copied so the slow model call runs without mu_.
    conversation = session.Messages;
  }

  std::vector<std::string> experiences;
  if (auto found = memory_.GetRelevant(id_, text)) {
    experiences = std::move(*found);
  } else {
    logger_.warn().err(found.error()).str("agent_id", id_).msg("failed to get relevant experiences");
  }

  llm::ChatRequest req;
  req.Model = kModel;
  req.Temperature = kChatTemperature;
  req.MaxTokens = kMaxTokens;
  req.Messages = systemMessages(experiences);
  // The new text is already the last entry of the copy. A second turn sends role, user, assistant,
  // user, with any experiences after the role.
  req.Messages.insert(req.Messages.end(), conversation.begin(), conversation.end());

  auto reply = llm_ ? llm_->Chat(scope_.first, req) : Result<llm::ChatResponse>(platform::fail("no language-model provider"));
  // Returns the broadcast's result, so a model error that reached the room counts as success for
  // the caller.
  if (!reply) return broadcastError(projectID, "LLM error: " + reply.error().message());

  {
    std::unique_lock lk(mu_);
    sessions_[projectID].Messages.push_back({"assistant", reply->Content});
  }
  return send("message", projectID,
              "{\"agent\":" + jsonString(config_.Name) + ",\"content\":" + jsonString(reply->Content) + "}");
}

Result<void> AgentRuntime::HandleTask(const std::string& taskID, const std::string& projectID,
                                      const std::string& taskType, const std::string& payload) {
  const Context bg = Context::Background();
  // If the row can't be marked running, the task ends here, before any model call.
  if (auto running = taskRepo_->UpdateStatus(bg, taskID, "running"); !running) return running;

  auto object = decodePayloadObject(payload);
  if (!object) {
    (void)taskRepo_->Fail(bg, taskID, "invalid payload: " + object.error().message());
    return platform::fail(object.error());
  }
  std::string description;
  // A missing or non-string description, such as 5, leaves it empty and the task goes on.
  if (const auto it = object->find("description"); it != object->end() && it->is_string()) {
    description = it->get<std::string>();
  }

  std::vector<std::string> experiences;
  if (auto found = memory_.GetRelevant(id_, description)) experiences = std::move(*found);

  llm::ChatRequest req;
  req.Model = kModel;
  req.Temperature = kTaskTemperature;
  req.MaxTokens = kMaxTokens;
  req.Extra = payload;
  req.Messages = systemMessages(experiences);
  req.Messages.push_back({"user", description});

  // A task has no caller to end it: its model call is bounded.
  auto [callCtx, cancel] = platform::WithTimeout(bg, platform::kBackgroundCallLimit);
  auto reply = llm_ ? llm_->Chat(callCtx, req) : Result<llm::ChatResponse>(platform::fail("no language-model provider"));
  cancel();
  if (!reply) {
    (void)taskRepo_->Fail(bg, taskID, "LLM error: " + reply.error().message());
    return platform::fail(reply.error());
  }

  (void)taskRepo_->Complete(bg, taskID, model::RawJson("{\"result\":" + jsonString(reply->Content) + "}"));
  (void)memory_.Add(id_, platform::sprintf("Completed task %s: %s", taskID, description),
                    {{"task_id", taskID}, {"project_id", projectID}, {"type", taskType}});
  (void)send("task", projectID,
             "{\"result\":" + jsonString(reply->Content) + ",\"task_id\":" + jsonString(taskID) + "}");
  // Reached once the model has answered; the store, memory and room steps above are best effort
  // and don't change the result.
  return {};
}

Result<void> AgentRuntime::send(const std::string& type, const std::string& room, std::string payload) const {
  if (!wsHub_) return platform::fail("no hub");
  return wsHub_->BroadcastToRoom(room, encodeRuntimeFrame(type, room, id_, payload, clock_->now()));
}

Result<void> AgentRuntime::broadcastError(const std::string& room, const std::string& text) const {
  return send("message", room, "{\"content\":" + jsonString(text) + ",\"error\":true}");
}

}  // namespace orbilune::agent
