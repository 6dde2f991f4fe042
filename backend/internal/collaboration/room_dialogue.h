#pragma once
// The coordinator in a project room: a direct reply to a plain message, and
// for a request for work a requirement dialogue that ends, on a confirm
// word, in a collaboration run. Every reply is an ai_reply frame stored in
// the room's history and sent to all its members.
//
// Lock order: collabMu_ before providerMu_.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/collaboration/collab_runner.h"
#include "pkg/llm/chat.h"
#include "pkg/llm/live_settings.h"
#include "pkg/llm/provider.h"
#include "pkg/platform/clock.h"
#include "pkg/platform/context.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/task_group.h"
#include "pkg/websocket/broadcaster.h"
#include "pkg/websocket/room_history.h"
#include "pkg/websocket/ws_message.h"

namespace orbilune::collaboration {

using CollaborationStatus = std::string;
inline constexpr std::string_view kRequirementClarifying = "requirement_clarifying";
inline constexpr std::string_view kRequirementConfirmed = "requirement_confirmed";

// The coordinator's name in the frames it sends.
inline constexpr std::string_view kCoordinatorName = "协调者";

struct CollaborationSession {
  std::string Room;
  CollaborationStatus Status;
  std::string UserInput;       // the opening request, without its mention
  std::string MentionedAgent;  // the latest mention; nothing reads it
  std::string TeamID;          // never set here: the run gets no team
  std::chrono::system_clock::time_point CreatedAt;
  std::optional<std::chrono::system_clock::time_point> ConfirmedAt;
};

struct RoomDialogueOptions {
  // The hub's rooms (websocket/rooms.h), built before the hub that hands
  // the dialogue its frames. The replies go out through broadcaster; the
  // earlier turns are read from history.
  std::shared_ptr<websocket::Broadcaster> broadcaster;
  std::shared_ptr<const websocket::RoomHistory> history;
  // Holds a room's history while its run is under way; null: nothing held.
  std::shared_ptr<websocket::RoomPins> pins;
  // Starts the run a confirmed requirement asks for; null: none starts.
  std::shared_ptr<CollabRunner> orchestrator;
  // The server's provider as the settings change it; the dialogue starts
  // with its model and takes each new one (RefreshLLMProvider's rule).
  std::shared_ptr<const llm::LiveSettings> live;
  // Without live settings, the one provider and model it keeps.
  std::shared_ptr<llm::LLMProvider> provider;  // null: every frame gets the unavailable reply
  std::string defaultModel;
  platform::Logger logger;
  std::shared_ptr<const platform::WallClock> clock;
};

class RoomDialogue {
 public:
  // Every request names this model, whatever the configuration says.
  static constexpr std::string_view kModel = "MiniMax-M2.7";
  static constexpr double kTemperature = 0.7;
  static constexpr std::int64_t kMaxTokens = 2048;
  static constexpr std::int64_t kClarificationMaxTokens = 1000;
  static constexpr std::chrono::seconds kCallTimeout{60};
  static constexpr std::size_t kHistoryLimit = 20;

  explicit RoomDialogue(RoomDialogueOptions options);
  ~RoomDialogue();
  RoomDialogue(const RoomDialogue&) = delete;
  RoomDialogue& operator=(const RoomDialogue&) = delete;

  // One chat, message or agent_status frame, after the hub stored and
  // relayed it; runs in a background task of its own.
  void handleChatMessage(const platform::Context& ctx, const websocket::WSMessage& msg);

  void SetLLMProvider(std::shared_ptr<llm::LLMProvider> provider);
  // The provider for every later call; model replaces the default model
  // unless it is blank. A call under way keeps the provider it started with.
  void RefreshLLMProvider(std::shared_ptr<llm::LLMProvider> provider, std::string_view model);
  std::string DefaultModel() const;

  // A copy of the room's session, if it has one.
  std::optional<CollaborationSession> Session(std::string_view room) const;

  void broadcastAIReply(std::string_view room, std::string_view text, std::string_view from, std::int64_t seq);
  void broadcastAIReplyWithError(std::string_view room, std::string_view text, std::string_view errorCode,
                                 std::int64_t seq);

 private:
  struct ProviderState {
    std::shared_ptr<llm::LLMProvider> provider;
    std::string defaultModel;
  };

  std::shared_ptr<llm::LLMProvider> provider() const;
  std::vector<llm::Message> buildChatHistory(std::string_view room, std::size_t limit) const;
  platform::Result<std::string> callModel(const platform::Context& ctx, const std::shared_ptr<llm::LLMProvider>& p,
                                          std::vector<llm::Message> messages, std::int64_t maxTokens) const;
  void llmChat(const platform::Context& ctx, const std::string& room, std::vector<llm::Message> messages,
               std::int64_t seq);
  void llmChatWithMessages(const platform::Context& ctx, const std::string& room,
                           std::vector<llm::Message> messages, std::int64_t seq);
  void replyFromModel(const std::string& room, const platform::Result<std::string>& reply, std::int64_t seq);
  void enterRequirementClarifying(const platform::Context& ctx, const websocket::WSMessage& msg,
                                  const std::string& content);
  void askRequirementClarification(const platform::Context& ctx, const websocket::WSMessage& msg,
                                   const std::vector<llm::Message>& history);
  // claimed: the session taken out of the table for this run, or null when
  // there is no orchestrator and the session stays.
  void triggerCollaborationPipeline(const websocket::WSMessage& msg, const CollaborationSession& session,
                                    std::shared_ptr<CollaborationSession> claimed);
  std::string aiReplyID(std::int64_t seq) const;
  void send(std::string_view room, const websocket::WSMessage& frame);

  const std::shared_ptr<websocket::Broadcaster> broadcaster_;
  const std::shared_ptr<const websocket::RoomHistory> history_;
  const std::shared_ptr<websocket::RoomPins> pins_;
  const std::shared_ptr<CollabRunner> orchestrator_;
  const platform::Logger logger_;
  const std::shared_ptr<const platform::WallClock> clock_;

  mutable std::shared_mutex collabMu_;  // guards collabSessions_ and every session's fields
  std::map<std::string, std::shared_ptr<CollaborationSession>, std::less<>> collabSessions_;

  mutable std::mutex providerMu_;  // guards providerState_
  ProviderState providerState_;
  // The live settings' calls end before the state above goes.
  llm::LiveSettings::Subscription liveModel_;

  // Last: the run tasks end before the state above goes.
  platform::TaskGroup runs_;
};

}  // namespace orbilune::collaboration
