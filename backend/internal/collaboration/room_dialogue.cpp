/*
 * Answers room frames with a model's text or starts a run. handleChatMessage strips a mention,
 * takes the history, then reads the room's session under collabMu_ and branches on its status:
 * plain chat, a clarification round or the pipeline. Model calls block the calling task and are
 * made with no lock held; only the orchestrator's run moves to a task in runs_. Both broadcast
 * methods build their frame and hand it to send.
 */
#include "internal/collaboration/room_dialogue.h"

#include <nlohmann/json.hpp>

#include "internal/collaboration/dialogue_prompts.h"
#include "internal/collaboration/dialogue_words.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::collaboration {
namespace {

constexpr std::string_view kUnavailableText =
    "LLM provider not configured on server. Please check server configuration.";
constexpr std::string_view kChatErrorText = "抱歉，我现在无法处理您的请求。请检查LLM API配置是否正确，然后重试。";
constexpr std::string_view kClarificationErrorText = "抱歉，我在分析需求时遇到问题。请检查LLM API配置后重试。";
constexpr std::string_view kAnnouncementText = "收到确认！开始执行任务，我将协调各个 Agent 协作完成...";
constexpr std::string_view kRunErrorText = "Task execution failed. Please try again.";
constexpr std::string_view kEmptyReplyText = "处理中...";

const std::vector<std::string>& runAgents() {
  static const std::vector<std::string> agents = {"architect", "frontend", "backend", "qa", "reviewer", "coordinator"};
  return agents;
}

// For log lines only. Starting from an explicit array makes an empty list print as [] instead of
// null.
std::string messagesJson(const std::vector<llm::Message>& messages) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& m : messages) out.push_back({{"Role", m.Role}, {"Content", m.Content}});
  return platform::json::dumpJson(out);
}

// An empty errorCode leaves the key out: a normal reply gives {"content":"..."}, a failed run
// {"content":"...","errorCode":"LLM_ERROR"}.
std::string payloadJson(std::string_view content, std::string_view errorCode) {
  nlohmann::ordered_json p = {{"content", std::string(content)}};
  if (!errorCode.empty()) p["errorCode"] = std::string(errorCode);
  return platform::json::dumpJson(p);
}

}  // namespace

// Members are built in the order the header declares them, so runs_ can take logger_;
// options.logger has been moved from by then.
RoomDialogue::RoomDialogue(RoomDialogueOptions options)
    : broadcaster_(std::move(options.broadcaster)),
      history_(std::move(options.history)),
      pins_(std::move(options.pins)),
      orchestrator_(std::move(options.orchestrator)),
      logger_(std::move(options.logger)),
      clock_(platform::requireClock(std::move(options.clock), "RoomDialogue")),
      providerState_{std::move(options.provider), std::move(options.defaultModel)},
      runs_(logger_) {
  // Live settings override the provider and model given in the options. Later changes arrive
  // through the callback, which captures this, so the subscription must not outlive the object.
  if (options.live) {
    const llm::LiveSettings::Model now = options.live->model();
    providerState_ = {now.provider, now.defaultModel};
    liveModel_ = options.live->subscribe(
        [this](const llm::LiveSettings::Model& m) { RefreshLLMProvider(m.provider, m.defaultModel); });
  }
}

// Run tasks capture this and use the logger, the broadcaster and the session table, so they are
// shut down while all members still exist.
RoomDialogue::~RoomDialogue() { runs_.shutdown(); }

// Leaves the default model as it is, unlike RefreshLLMProvider.
void RoomDialogue::SetLLMProvider(std::shared_ptr<llm::LLMProvider> provider) {
  std::lock_guard lk(providerMu_);
  providerState_.provider = std::move(provider);
}

// A model of " m1 " is stored as "m1", while "  " keeps the previous one. Provider and model
// change under one lock, so no reader sees half of the update.
void RoomDialogue::RefreshLLMProvider(std::shared_ptr<llm::LLMProvider> provider, std::string_view model) {
  const std::string_view trimmed = platform::trimSpace(model);
  std::lock_guard lk(providerMu_);
  providerState_.provider = std::move(provider);
  if (!trimmed.empty()) providerState_.defaultModel = std::string(trimmed);
}

std::string RoomDialogue::DefaultModel() const {
  std::lock_guard lk(providerMu_);
  return providerState_.defaultModel;
}

// Hands out its own shared pointer, so a long model call needs no lock and its provider stays
// alive when another one is set meanwhile.
std::shared_ptr<llm::LLMProvider> RoomDialogue::provider() const {
  std::lock_guard lk(providerMu_);
  return providerState_.provider;
}

// Copies the session while the lock is held, because other frames may change its fields once it is
// released.
std::optional<CollaborationSession> RoomDialogue::Session(std::string_view room) const {
  std::shared_lock lk(collabMu_);
  const auto it = collabSessions_.find(room);
  if (it == collabSessions_.end()) return std::nullopt;
  return *it->second;
}

void RoomDialogue::handleChatMessage(const platform::Context& ctx, const websocket::WSMessage& msg) {
  const std::string& room = msg.Room;
  logger_.info()
      .str("room", room)
      .i64("contentLen", static_cast<int64_t>(msg.Content.size()))
      .msg("handleChatMessage called");

  // Checked before the empty test, so even a frame without text gets the unavailable reply.
  if (!provider()) {
    logger_.error().msg("handleChatMessage: no LLM provider available - cannot reply");
    broadcastAIReplyWithError(room, kUnavailableText, "LLM_UNAVAILABLE", msg.Seq);
    return;
  }
  if (msg.Content.empty()) {
    logger_.debug().msg("empty content, returning");
    return;
  }

  // The tests for a confirm word and for a request for work see the text without its mention, so a
  // mention in front of a confirm word doesn't hide it. The history keeps the frame's full text.
  std::string content = msg.Content;
  if (auto mention = parseMention(content)) {
    logger_.debug().str("room", room).str("agent", mention->agent).str("content", mention->rest).msg("agent mentioned");
    content = std::move(mention->rest);
    // Held only to the end of this block. Without a session the mention is stripped and not
    // recorded.
    std::unique_lock lk(collabMu_);
    if (const auto it = collabSessions_.find(room); it != collabSessions_.end()) {
      it->second->MentionedAgent = mention->agent;
    }
  }

  // The hub stored this frame before handing it over, so the history already holds the message
  // being answered and llmChat needs no separate question.
  const std::vector<llm::Message> history = buildChatHistory(room, kHistoryLimit);

  // The session is read, and for a confirm word claimed, in one step: two
  // confirmations in quick succession start one run, and the later one
  // finds no session.
  const bool confirms = IsConfirmWord(content);
  const bool haveOrchestrator = orchestrator_ != nullptr;
  std::optional<CollaborationSession> session;  // as read, before the claim
  std::shared_ptr<CollaborationSession> claimed;
  {
    std::unique_lock lk(collabMu_);
    if (const auto it = collabSessions_.find(room); it != collabSessions_.end()) {
      const auto& s = it->second;
      // Copied before the status changes below: a clarifying session that gets a confirm word
      // still reads as clarifying in the branches after the lock.
      session = *s;
      if (confirms && (s->Status == kRequirementClarifying || s->Status == kRequirementConfirmed)) {
        s->Status = std::string(kRequirementConfirmed);
        // Without an orchestrator nothing starts and the session stays.
        if (haveOrchestrator) {
          // s refers to the map's own pointer, so it has to be copied before erase destroys that
          // entry.
          claimed = s;
          collabSessions_.erase(it);
        }
      }
    }
  }

  if (session && session->Status == kRequirementClarifying) {
    logger_.debug().msg("RequirementClarifying phase - checking intent");
    if (!confirms) {
      askRequirementClarification(ctx, msg, history);
      return;
    }
    logger_.debug()
        .str("room", room)
        .str("content", content)
        .msg("explicit confirmation during clarifying - triggering pipeline");
    // Changes the local copy only; the shared session was already marked under the lock.
    session->Status = std::string(kRequirementConfirmed);
    triggerCollaborationPipeline(msg, *session, std::move(claimed));
    return;
  }
  if (session && session->Status == kRequirementConfirmed) {
    logger_.debug().msg("RequirementConfirmed phase");
    if (confirms) {
      triggerCollaborationPipeline(msg, *session, std::move(claimed));
      return;
    }
    // A confirmed session waits for a confirm word. Other text is plain chat and leaves the
    // session in place, even when it reads like a new request.
    llmChat(ctx, room, history, msg.Seq);
    return;
  }

  const bool needsExecution = NeedsExecution(content);
  logger_.info()
      .str("room", room)
      .boolean("needsExecution", needsExecution)
      .str("exists", session ? "true" : "false")
      .msg("checking if task request");
  // A confirm word that comes after another frame claimed the session also arrives here, and is
  // judged like any other text.
  if (!session && needsExecution) {
    logger_.info().msg("Starting requirement clarifying phase");
    enterRequirementClarifying(ctx, msg, content);
    return;
  }
  logger_.debug().msg("Normal chat - calling llmChat");
  llmChat(ctx, room, history, msg.Seq);
}

// The system prompt is always the first element, even without a history;
// askRequirementClarification relies on this when it skips index 0.
std::vector<llm::Message> RoomDialogue::buildChatHistory(std::string_view room, std::size_t limit) const {
  std::vector<llm::Message> messages{{"system", std::string(kChatSystemPrompt)}};
  const auto& history = history_;
  if (!history) return messages;
  // The frames as the hub read them when it stored them, shared, not
  // copied; one that read as no frame is left out.
  const auto shared = history->SharedSnapshot(room);
  if (!shared) return messages;
  const websocket::StoredFrames& frames = *shared;
  // The sizes are unsigned, so 5 - 20 would wrap to a huge index; the test gives 0 instead. With
  // 25 frames and a limit of 20, reading starts at index 5. The limit counts frames before replies
  // are dropped, so fewer than 20 turns may remain.
  const std::size_t from = frames.size() > limit ? frames.size() - limit : 0;
  for (std::size_t i = from; i < frames.size(); ++i) {
    const auto& frame = frames[i]->message;
    if (!frame || frame->Type == "ai_reply") continue;
    // Collaboration events carry no content and still count, as empty turns.
    messages.push_back({"user", frame->Content});
  }
  return messages;
}

platform::Result<std::string> RoomDialogue::callModel(const platform::Context& ctx,
                                                      const std::shared_ptr<llm::LLMProvider>& p,
                                                      std::vector<llm::Message> messages,
                                                      std::int64_t maxTokens) const {
  // handleChatMessage checked the provider earlier, but it may have been replaced by null since
  // then.
  if (!p) return platform::fail(std::string(kUnavailableText));
  llm::ChatRequest req;
  req.Model = std::string(kModel);
  req.Messages = std::move(messages);
  req.Temperature = kTemperature;
  req.MaxTokens = maxTokens;
  // The deadline is derived from the caller's context, so cancelling that context also reaches the
  // call before the 60 seconds are up.
  auto [callCtx, cancel] = platform::WithTimeout(ctx, kCallTimeout);
  auto resp = p->Chat(callCtx, req);
  cancel();
  if (!resp) return platform::fail(resp.error());
  return std::move(resp->Content);
}

// Common end of both chat methods. The provider's error goes to the log, while the room gets a
// fixed text as an ordinary reply without an errorCode.
void RoomDialogue::replyFromModel(const std::string& room, const platform::Result<std::string>& reply,
                                  std::int64_t seq) {
  if (!reply) {
    logger_.debug().str("room", room).err(reply.error()).msg("LLM provider returned");
    logger_.error().err(reply.error()).str("room", room).msg("LLM chat error");
    broadcastAIReply(room, kChatErrorText, kCoordinatorName, seq);
    return;
  }
  logger_.debug().str("room", room).msg("LLM provider returned");
  logger_.info()
      .str("room", room)
      .i64("contentLen", static_cast<int64_t>(reply->size()))
      .str("content", *reply)
      .msg("LLM response received");
  broadcastAIReply(room, *reply, kCoordinatorName, seq);
}

void RoomDialogue::llmChat(const platform::Context& ctx, const std::string& room, std::vector<llm::Message> messages,
                           std::int64_t seq) {
  replyFromModel(room, callModel(ctx, provider(), std::move(messages), kMaxTokens), seq);
}

// Works like llmChat but also logs the whole request, which must happen before messages is moved
// into callModel.
void RoomDialogue::llmChatWithMessages(const platform::Context& ctx, const std::string& room,
                                       std::vector<llm::Message> messages, std::int64_t seq) {
  logger_.debug().str("room", room).i64("msgCount", static_cast<int64_t>(messages.size())).msg("llmChatWithMessages called");
  logger_.debug()
      .str("room", room)
      .str("model", kModel)
      .rawJson("msgs", messagesJson(messages))
      .msg("LLM request start");
  replyFromModel(room, callModel(ctx, provider(), std::move(messages), kMaxTokens), seq);
}

void RoomDialogue::enterRequirementClarifying(const platform::Context& ctx, const websocket::WSMessage& msg,
                                              const std::string& content) {
  logger_.debug().str("room", msg.Room).str("content", content).msg("enterRequirementClarifying called");
  {
    // The session is in the table before the model is asked, so a frame that arrives during the
    // call already finds the room clarifying. It stays there if the call fails.
    auto session = std::make_shared<CollaborationSession>();
    session->Room = msg.Room;
    session->Status = std::string(kRequirementClarifying);
    session->UserInput = content;
    session->CreatedAt = clock_->now();
    std::unique_lock lk(collabMu_);
    collabSessions_[msg.Room] = std::move(session);
  }
  // The first round sends just the opening request, without the room's earlier turns.
  llmChatWithMessages(ctx, msg.Room, {{"system", std::string(kRequirementPrompt)}, {"user", content}}, msg.Seq);
}

void RoomDialogue::askRequirementClarification(const platform::Context& ctx, const websocket::WSMessage& msg,
                                               const std::vector<llm::Message>& history) {
  const std::string& room = msg.Room;
  std::vector<llm::Message> userTurns;
  // Starts at 1 to leave out the chat system prompt; the clarification prompt takes its place.
  for (std::size_t i = 1; i < history.size(); ++i) {
    if (history[i].Role == "user") userTurns.push_back(history[i]);
  }
  // Keeps the last six user turns: with 9 of them from is 3, with 4 it is 0.
  const std::size_t from = userTurns.size() > 6 ? userTurns.size() - 6 : 0;
  std::vector<llm::Message> messages{{"system", clarificationPrompt(room)}};
  messages.insert(messages.end(), userTurns.begin() + static_cast<std::ptrdiff_t>(from), userTurns.end());
  logger_.debug().str("room", room).rawJson("messages", messagesJson(messages)).msg("clarification request messages");

  const auto reply = callModel(ctx, provider(), std::move(messages), kClarificationMaxTokens);
  if (!reply) {
    logger_.error().err(reply.error()).str("room", room).msg("clarification LLM error");
    broadcastAIReply(room, kClarificationErrorText, kCoordinatorName, msg.Seq);
    return;
  }
  broadcastAIReply(room, *reply, kCoordinatorName, msg.Seq);

  // The raw reply: a marker inside a reasoning block still counts.
  const std::string head = reply->substr(0, 100);
  if (carriesConfirmationMarker(*reply)) {
    logger_.info()
        .str("room", room)
        .str("content", head)
        .msg("requirement confirmed by LLM, transitioning to RequirementConfirmed");
    // The session is looked up again because the call ran without the lock: a confirm word may
    // have claimed it meanwhile, and then nothing changes. The marker alone starts no run; that
    // still takes a confirm word.
    std::unique_lock lk(collabMu_);
    if (const auto it = collabSessions_.find(room); it != collabSessions_.end()) {
      it->second->Status = std::string(kRequirementConfirmed);
    }
  } else {
    logger_.debug().str("room", room).str("content", head).msg("requirement still clarifying");
  }
}

void RoomDialogue::triggerCollaborationPipeline(const websocket::WSMessage& msg, const CollaborationSession& session,
                                                std::shared_ptr<CollaborationSession> claimed) {
  const std::string room = msg.Room;
  logger_.info().str("room", room).str("userInput", session.UserInput).msg("triggerCollaborationPipeline called");
  const auto& runner = orchestrator_;
  // claimed is null when there is no orchestrator; then no announcement goes out and no run
  // starts.
  if (!runner || !claimed) {
    logger_.error().msg("orchestrator not set");
    return;
  }
  logger_.info().str("room", room).str("msg", kAnnouncementText).msg("about to broadcastAIReply");
  // Sent before the task is spawned, so the announcement precedes an error reply from the run.
  broadcastAIReply(room, kAnnouncementText, kCoordinatorName, msg.Seq);

  RunRequest request{.UserInput = session.UserInput,
                     .SessionID = room,
                     .AvailableAgents = runAgents(),
                     .SandboxDir = "",
                     .TeamID = session.TeamID};
  const std::int64_t seq = msg.Seq;
  // The room's history stays while the run reports into it.
  std::shared_ptr<void> pin = pins_ ? pins_->Pin(room) : nullptr;
  // The task outlives this call, so it owns copies of what it needs and uses the task group's
  // context, not the frame's. Holding claimed keeps that session's address from being reused,
  // which makes the pointer comparison below reliable. The pin is held as long as the task.
  runs_.spawn([this, runner, request = std::move(request), claimed = std::move(claimed), room, seq,
               pin = std::move(pin)](const platform::Context& ctx) {
    auto [runCtx, cancel] = platform::WithCancel(ctx);
    if (auto run = runner->Run(runCtx, request); !run) {
      logger_.error().err(run.error()).str("room", room).msg("orchestrator run error");
      broadcastAIReplyWithError(room, kRunErrorText, "LLM_ERROR", seq);
    }
    {
      // Only the session this run claimed: a newer one stays.
      std::unique_lock lk(collabMu_);
      if (const auto it = collabSessions_.find(room); it != collabSessions_.end() && it->second == claimed) {
        collabSessions_.erase(it);
      }
    }
    cancel();
  });
}

std::string RoomDialogue::aiReplyID(std::int64_t seq) const {
  // Frames without seq would all share "ai-0", and the app keeps one of each id.
  return seq != 0 ? "ai-" + std::to_string(seq) : "ai-" + platform::newUUIDv4();
}

// A failed send is logged and not reported to the caller; without a broadcaster the frame is
// dropped.
void RoomDialogue::send(std::string_view room, const websocket::WSMessage& frame) {
  const auto& broadcaster = broadcaster_;
  if (!broadcaster) return;
  if (auto sent = broadcaster->BroadcastFrame(room, frame); !sent) {
    logger_.error().err(sent.error()).str("room", room).msg("ai reply not sent");
  }
}

void RoomDialogue::broadcastAIReply(std::string_view room, std::string_view text, std::string_view from,
                                    std::int64_t seq) {
  logger_.info()
      .str("room", room)
      .i64("contentLen", static_cast<int64_t>(text.size()))
      .str("from", from)
      .msg("broadcastAIReply called");
  std::string content = stripThinkTags(text);
  // A reply made up only of reasoning would be empty after stripping, so a placeholder is shown.
  if (content.empty()) content = std::string(kEmptyReplyText);
  websocket::WSMessage frame;
  frame.Type = "ai_reply";
  frame.Room = std::string(room);
  frame.From = from.empty() ? std::string(kCoordinatorName) : std::string(from);
  // Must come before content is moved into the frame on the next line.
  frame.Payload = payloadJson(content, "");
  frame.Content = std::move(content);
  frame.ID = aiReplyID(seq);
  frame.Seq = seq;
  frame.Time = platform::rfc3339UTC(clock_->now());
  send(room, frame);
}

// Sends the text as given, without stripping reasoning tags, and always under the coordinator's
// name.
void RoomDialogue::broadcastAIReplyWithError(std::string_view room, std::string_view text, std::string_view errorCode,
                                             std::int64_t seq) {
  logger_.info()
      .str("room", room)
      .str("errorCode", errorCode)
      .i64("contentLen", static_cast<int64_t>(text.size()))
      .msg("broadcastAIReplyWithError called");
  websocket::WSMessage frame;
  frame.Type = "ai_reply";
  frame.Room = std::string(room);
  frame.From = std::string(kCoordinatorName);
  frame.Content = std::string(text);
  frame.ID = aiReplyID(seq);
  frame.Payload = payloadJson(text, errorCode);
  frame.Seq = seq;
  frame.Time = platform::rfc3339UTC(clock_->now());
  send(room, frame);
}

}  // namespace orbilune::collaboration
