#pragma once
// One project's chat room: the conversation on screen, kept in the local
// chat database and the daily chat log, and carried over the hub's room of
// the project id. The holder works against three small seams (the room's
// socket, the store, the log) so it runs in tests over fakes; the app's
// holders, one per project, live in chatRoomsProvider.

#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/core/json.h"
#include "app/core/pending.h"
#include "app/core/state_notifier.h"
#include "app/models/message.h"
#include "app/services/chat_log_service.h"
#include "app/services/chat_storage_service.h"
#include "app/services/websocket_service.h"

namespace orbilune::app::screens::chat {

enum class SenderType { user, agent, system };
enum class ContentType { text, code };
enum class AgentStatus { online, busy, offline };

struct ChatMessage {
  models::Message message;
  SenderType senderType = SenderType::agent;
  ContentType contentType = ContentType::text;
  std::optional<AgentStatus> agentStatus;

  bool operator==(const ChatMessage&) const = default;
};

struct ChatState {
  QList<ChatMessage> messages;
  bool isLoading = false;
  bool hasMore = true;

  bool operator==(const ChatState&) const = default;
};

// The name the chat shows and logs for a sender id ("qa" → "测试工程师",
// "" → "Agent", an unknown id as it is).
QString senderDisplayName(const QString& senderId);

// The room's end of the hub.
class ChatSocket {
 public:
  using Callback = services::WebSocketService::Callback;
  using ConnectCall = services::WebSocketService::ConnectCall;
  virtual ~ChatSocket() = default;
  virtual services::ConnectionStatus status() const = 0;
  virtual ConnectCall connect() = 0;
  virtual void subscribe(const QString& room, Callback callback) = 0;
  virtual void unsubscribe(const QString& room) = 0;
  virtual void send(const core::Json& frame, const std::optional<QString>& room) = 0;
};

// The chat database as the room uses it.
class ChatStore {
 public:
  template <class T>
  using Call = services::ChatStorageService::Call<T>;
  virtual ~ChatStore() = default;
  virtual Call<bool> init() = 0;
  virtual Call<std::optional<services::ChatSession>> activeSession(const QString& projectId) = 0;
  virtual Call<QString> createSession(const QString& projectId) = 0;
  virtual Call<QList<services::ChatMessage>> sessionMessages(const QString& sessionId) = 0;
  virtual Call<bool> save(const services::ChatMessage& message) = 0;
  virtual Call<bool> clearSession(const QString& sessionId) = 0;
};

// The daily chat log as the room uses it.
class ChatLog {
 public:
  virtual ~ChatLog() = default;
  virtual services::ChatLogService::Call<bool> append(const QString& text, const QString& projectId,
                                                      const QString& senderName, const QDateTime& time) = 0;
};

class HubChatSocket final : public ChatSocket {
 public:
  explicit HubChatSocket(services::WebSocketService& ws) : ws_(ws) {}
  services::ConnectionStatus status() const override { return ws_.status(); }
  ConnectCall connect() override { return ws_.connect(); }
  void subscribe(const QString& room, Callback callback) override { ws_.subscribe(room, std::move(callback)); }
  void unsubscribe(const QString& room) override { ws_.unsubscribe(room); }
  void send(const core::Json& frame, const std::optional<QString>& room) override { ws_.send(frame, room); }

 private:
  services::WebSocketService& ws_;
};

class DatabaseChatStore final : public ChatStore {
 public:
  explicit DatabaseChatStore(services::ChatStorageService& db) : db_(db) {}
  Call<bool> init() override { return db_.init(); }
  Call<std::optional<services::ChatSession>> activeSession(const QString& projectId) override {
    return db_.getActiveSession(projectId);
  }
  Call<QString> createSession(const QString& projectId) override { return db_.createSession(projectId); }
  Call<QList<services::ChatMessage>> sessionMessages(const QString& sessionId) override {
    return db_.getSessionMessages(sessionId);
  }
  Call<bool> save(const services::ChatMessage& message) override { return db_.saveMessage(message); }
  Call<bool> clearSession(const QString& sessionId) override { return db_.clearSessionMessages(sessionId); }

 private:
  services::ChatStorageService& db_;
};

class FileChatLog final : public ChatLog {
 public:
  explicit FileChatLog(services::ChatLogService& logs) : logs_(logs) {}
  services::ChatLogService::Call<bool> append(const QString& text, const QString& projectId,
                                              const QString& senderName, const QDateTime& time) override {
    return logs_.appendMessage(text, projectId, senderName, time);
  }

 private:
  services::ChatLogService& logs_;
};

struct ChatRoomTiming {
  // How long a send waits after connecting before it gives up.
  std::chrono::milliseconds sendSettle{500};
  // The older-messages step's loading state.
  std::chrono::milliseconds loadMore{300};
};

class ChatNotifier : public core::StateNotifier<ChatState> {
  Q_OBJECT
 public:
  using Clock = std::function<int64_t()>;  // ms since the epoch
  // Messages kept for the store while start-up has no session yet.
  static constexpr int kMaxQueuedSaves = 200;

  // Starts up at once (store, session, stored conversation, room).
  ChatNotifier(QString projectId, ChatSocket& socket, ChatStore& store, ChatLog& log, ChatRoomTiming timing = {},
               Clock clock = {}, QObject* parent = nullptr);
  ~ChatNotifier() override;

  const QString& projectId() const { return projectId_; }
  const std::optional<QString>& sessionId() const { return sessionId_; }
  // Whether start-up has subscribed the room.
  bool ready() const { return ready_; }

  // Sends text as a chat frame and shows it; false (nothing sent, shown or
  // stored) when the hub cannot be reached.
  core::Pending<bool, std::monostate> sendMessage(const QString& text);
  void loadMore();
  // A new stored session and an empty list; only once start-up has one.
  core::Pending<bool, std::monostate> startNewConversation();
  // Leaves the room's subscription.
  void dispose();

 signals:
  // Start-up has ended, subscribed or not.
  void startupEnded(bool subscribed);

 private:
  struct Seen {
    QString content;
    std::optional<int64_t> timeMs;
  };

  void initStorage();
  void failStartup(const QString& step, const QString& why);
  void useSession(const QString& id);
  void loadStoredMessages();
  void connectAndSubscribe();
  void handleIncoming(const core::Json& frame);
  void remember(const QString& frameId, const QString& content, std::optional<int64_t> timeMs);
  bool isReplay(const QString& frameId, const QString& content, std::optional<int64_t> timeMs) const;
  QString unusedId(const QString& frameId);
  void save(const ChatMessage& message);
  void store(const ChatMessage& message);
  void append(const ChatMessage& message);
  int64_t nowMs() const;

  QString projectId_;
  ChatSocket& socket_;
  ChatStore& store_;
  ChatLog& log_;
  ChatRoomTiming timing_;
  Clock clock_;
  QSet<QString> sentIds_;
  std::optional<QString> sessionId_;
  bool ready_ = false;
  bool startupFailed_ = false;
  std::vector<ChatMessage> queuedSaves_;
  // The frames seen in this run by id (replays of the room's history are
  // skipped), seeded from the stored conversation.
  std::map<QString, std::vector<Seen>> seen_;
  QSet<QString> shownIds_;
  int renamed_ = 0;
  int64_t lastLocalMs_ = 0;
};

}  // namespace orbilune::app::screens::chat
