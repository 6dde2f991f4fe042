/*
 * Holds one project's conversation in memory and keeps it in step with the chat database, the
 * daily log and the hub's room. Construction starts an asynchronous chain: open the store, find or
 * create a session, load its messages, then connect and subscribe. A received frame passes the
 * echo and replay checks, gets an id not yet on screen and goes through append, which saves it and
 * publishes a new state. Sent messages take the same append path. sessionId_ decides whether a
 * save goes to the store or waits in queuedSaves_, and ready_ records that the room is subscribed.
 */
#include "app/screens/project_chat_state.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <utility>

#include "app/models/chat_frame.h"

namespace orbilune::app::screens::chat {

namespace {

using services::ConnectionStatus;

// Fills in for missing or blank content. An absent status equals neither text, so it ends at the
// last line like an unknown one.
QString placeholderFor(const std::optional<QString>& agentStatus) {
  if (agentStatus == QStringLiteral("busy")) return QStringLiteral("🔄 正在思考和处理中...");
  if (agentStatus == QStringLiteral("online")) return QStringLiteral("💬 正在等待输入...");
  return QStringLiteral("⏳ 正在处理...");
}

SenderType senderTypeOf(const std::optional<QString>& text) {
  if (text == QStringLiteral("user")) return SenderType::user;
  if (text == QStringLiteral("system")) return SenderType::system;
  return SenderType::agent;
}

std::optional<AgentStatus> agentStatusOf(const std::optional<QString>& text) {
  if (text == QStringLiteral("online")) return AgentStatus::online;
  if (text == QStringLiteral("busy")) return AgentStatus::busy;
  if (text == QStringLiteral("offline")) return AgentStatus::offline;
  return std::nullopt;
}

models::Message::Time timeOfMs(int64_t ms) { return models::Message::Time(std::chrono::milliseconds(ms)); }

int64_t msOf(models::Message::Time t) {
  return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The frame id a shown message stands for: a reused id was shown as
// "<id>#<n>".
QString frameIdOf(const QString& messageId) {
  // Only a trailing "#" with digits goes: "a7#2" gives "a7", while "a7" and "a#b" stay as they
  // are.
  static const QRegularExpression suffix(QStringLiteral("#\\d+$"));
  return QString(messageId).remove(suffix);
}

}  // namespace

QString senderDisplayName(const QString& senderId) {
  static const std::map<QString, QString> names{
      {QStringLiteral("coordinator"), QStringLiteral("协调者")},
      {QStringLiteral("architect"), QStringLiteral("架构师")},
      {QStringLiteral("frontend"), QStringLiteral("前端工程师")},
      {QStringLiteral("backend"), QStringLiteral("后端工程师")},
      {QStringLiteral("qa"), QStringLiteral("测试工程师")},
      {QStringLiteral("reviewer"), QStringLiteral("代码审查员")},
      {QStringLiteral("user"), QStringLiteral("我")},
      {QStringLiteral("ai"), QStringLiteral("AI助手")},
  };
  if (senderId.isEmpty()) return QStringLiteral("Agent");
  auto it = names.find(senderId);
  return it == names.end() ? senderId : it->second;
}

ChatNotifier::ChatNotifier(QString projectId, ChatSocket& socket, ChatStore& store, ChatLog& log,
                           ChatRoomTiming timing, Clock clock, QObject* parent)
    : core::StateNotifier<ChatState>(ChatState{}, parent),
      projectId_(std::move(projectId)),
      socket_(socket),
      store_(store),
      log_(log),
      timing_(timing),
      clock_(std::move(clock)) {
  initStorage();
}

ChatNotifier::~ChatNotifier() {
  if (ready_) socket_.unsubscribe(projectId_);
}

int64_t ChatNotifier::nowMs() const { return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch(); }

// Each step runs in the reply to the one before, because it needs that step's result: the session
// lookup needs an open store, and loading needs a session id.
void ChatNotifier::initStorage() {
  store_.init().then(core::Guard(this), [this](const ChatStore::Call<bool>::Outcome& opened) {
    if (!opened || !*opened) return failStartup(QStringLiteral("init"), opened ? QString() : opened.error());
    store_.activeSession(projectId_)
        .then(core::Guard(this), [this](const ChatStore::Call<std::optional<services::ChatSession>>::Outcome& s) {
          if (!s) return failStartup(QStringLiteral("active session"), s.error());
          if (*s) {
            useSession((*s)->id);
            return loadStoredMessages();
          }
          store_.createSession(projectId_).then(core::Guard(this), [this](const ChatStore::Call<QString>::Outcome& made) {
            if (!made) return failStartup(QStringLiteral("create session"), made.error());
            useSession(*made);
            loadStoredMessages();
          });
        });
  });
}

// Ends start-up for good; nothing restarts it. Queued messages leave the queue but stay on screen,
// and save stops queueing from then on.
void ChatNotifier::failStartup(const QString& step, const QString& why) {
  startupFailed_ = true;
  qDebug().noquote() << QStringLiteral("ChatNotifier: start-up of %1 ended at %2: %3").arg(projectId_, step, why);
  if (!queuedSaves_.empty()) {
    qDebug().noquote() << QStringLiteral("ChatNotifier: %1 message(s) of %2 stay unsaved")
                              .arg(queuedSaves_.size())
                              .arg(projectId_);
    queuedSaves_.clear();
  }
  emit startupEnded(false);
}

void ChatNotifier::useSession(const QString& id) { sessionId_ = id; }

// Needs sessionId_ to be set. A session without rows leaves the state as it is, but the queue is
// still flushed and the room still joined.
void ChatNotifier::loadStoredMessages() {
  store_.sessionMessages(*sessionId_)
      .then(core::Guard(this), [this](const ChatStore::Call<QList<services::ChatMessage>>::Outcome& rows) {
        if (!rows) return failStartup(QStringLiteral("load"), rows.error());
        if (!rows->isEmpty()) {
          ChatState next = state();
          QList<ChatMessage> loaded;
          QSet<QString> storedIds;
          for (const services::ChatMessage& row : *rows) {
            ChatMessage m;
            m.message = models::Message{row.id, projectId_, row.senderId, row.content, timeOfMs(row.createdAt)};
            m.senderType = row.isFromMe ? SenderType::user : SenderType::agent;
            m.contentType = row.contentType == QStringLiteral("code") ? ContentType::code : ContentType::text;
            loaded.push_back(m);
            storedIds.insert(row.id);
            shownIds_.insert(row.id);
            // Seeds the replay check under the frame's original id, so history the hub sends again
            // after a restart is recognised even when the row was renamed.
            remember(frameIdOf(row.id), row.content, row.createdAt);
          }
          // What was shown while start-up ran stays, after the stored conversation.
          for (const ChatMessage& m : state().messages) {
            // A message saved after useSession may be among the rows as well as on screen; it is
            // kept once, from the store.
            if (!storedIds.contains(m.message.id)) loaded.push_back(m);
          }
          next.messages = std::move(loaded);
          next.hasMore = false;
          setState(std::move(next));
        }
        for (const ChatMessage& m : std::exchange(queuedSaves_, {})) store(m);
        connectAndSubscribe();
      });
}

// Subscribes once the connection attempt has ended, whatever its outcome. startupEnded(true)
// therefore means the room was subscribed, not that the hub is connected.
void ChatNotifier::connectAndSubscribe() {
  auto subscribe = [this] {
    // The callback stays with the socket, so it holds a QPointer, which turns null when this
    // object is destroyed.
    QPointer<ChatNotifier> self(this);
    socket_.subscribe(projectId_, [self](const core::Json& frame) {
      if (self) self->handleIncoming(frame);
    });
    ready_ = true;
    emit startupEnded(true);
  };
  if (socket_.status() == ConnectionStatus::connected) return subscribe();
  socket_.connect().then(core::Guard(this), [subscribe](const ChatSocket::ConnectCall::Outcome&) { subscribe(); });
}

void ChatNotifier::remember(const QString& frameId, const QString& content, std::optional<int64_t> timeMs) {
  seen_[frameId].push_back(Seen{content, timeMs});
}

// A replay has the same id and content, and the same time where both times are known. If ("a",
// "hi", 1000) was seen, the same frame at 1000 or without a time is skipped, while one at 2000 or
// with other content counts as new.
bool ChatNotifier::isReplay(const QString& frameId, const QString& content, std::optional<int64_t> timeMs) const {
  auto it = seen_.find(frameId);
  if (it == seen_.end()) return false;
  for (const Seen& s : it->second) {
    if (s.content != content) continue;
    if (!timeMs || !s.timeMs || *timeMs == *s.timeMs) return true;
  }
  return false;
}

// Gives the frame's own id if it is free, else counts up until one is: with "a" and "a#1" shown
// and renamed_ at 0, it tries "a#1" and settles on "a#2". The counter is shared by all ids and
// never reset.
QString ChatNotifier::unusedId(const QString& frameId) {
  QString id = frameId;
  while (shownIds_.contains(id)) id = frameId + QStringLiteral("#%1").arg(++renamed_);
  return id;
}

void ChatNotifier::handleIncoming(const core::Json& frame) {
  const models::Read<models::ChatFrame> read = models::readChatFrame(frame);
  if (!read) {
    qDebug().noquote() << QStringLiteral("Error handling incoming message: ") + QString::fromStdString(read.error());
    return;
  }
  const models::ChatFrame& f = *read;
  if (!f.id) return;
  // The hub's echo of a message that sendMessage has already shown. The id is used up by this
  // first echo; a later replay is caught by isReplay.
  if (sentIds_.remove(*f.id)) return;
  const QString content =
      (!f.content || f.content->trimmed().isEmpty()) ? placeholderFor(f.agentStatus) : *f.content;
  // Only the frame's own time is remembered. A frame without one is shown with the local clock's
  // time, which a replay could not repeat.
  const std::optional<int64_t> frameMs = f.time ? std::optional<int64_t>(msOf(*f.time)) : std::nullopt;
  // The hub replays the room's history on every join.
  if (isReplay(*f.id, content, frameMs)) return;
  remember(*f.id, content, frameMs);

  ChatMessage m;
  m.message = models::Message{unusedId(*f.id), projectId_, f.senderId.value_or(QString()), content,
                              f.time.value_or(timeOfMs(nowMs()))};
  m.senderType = senderTypeOf(f.senderType);
  m.contentType = f.contentType == QStringLiteral("code") ? ContentType::code : ContentType::text;
  m.agentStatus = agentStatusOf(f.agentStatus);
  append(m);
}

void ChatNotifier::append(const ChatMessage& message) {
  shownIds_.insert(message.message.id);
  save(message);
  ChatState next = state();
  next.messages.push_back(message);
  setState(std::move(next));
}

// The session is tested first, so messages still reach the store when start-up failed after
// getting one. Without a session they wait, up to kMaxQueuedSaves; one that comes when 200 are
// waiting is shown but not stored.
void ChatNotifier::save(const ChatMessage& message) {
  if (sessionId_) return store(message);
  if (startupFailed_) return;
  if (static_cast<int>(queuedSaves_.size()) >= kMaxQueuedSaves) {
    qDebug().noquote() << QStringLiteral("ChatNotifier: %1 is still starting; message %2 stays unsaved")
                              .arg(projectId_, message.message.id);
    return;
  }
  queuedSaves_.push_back(message);
}

void ChatNotifier::store(const ChatMessage& message) {
  const QString name = senderDisplayName(message.message.senderId);
  services::ChatMessage row;
  row.id = message.message.id;
  row.sessionId = *sessionId_;
  row.projectId = projectId_;
  row.senderId = message.message.senderId;
  row.senderName = name;
  row.content = message.message.content;
  row.contentType = message.contentType == ContentType::code ? QStringLiteral("code") : QStringLiteral("text");
  row.createdAt = msOf(message.message.createdAt);
  row.isFromMe = message.senderType == SenderType::user;
  const QDateTime localTime = message.message.createdAtLocal();
  const QString content = message.message.content;
  // The log line is written only after the row is saved. The reply comes later, so it carries its
  // own copies of the text, name and time.
  store_.save(row).then(core::Guard(this), [this, content, name, localTime](const ChatStore::Call<bool>::Outcome& ok) {
    if (!ok || !*ok) return;
    log_.append(content, projectId_, name, localTime);
  });
}

core::Pending<bool, std::monostate> ChatNotifier::sendMessage(const QString& text) {
  core::Completer<bool, std::monostate> done;
  auto send = [this, text, done]() mutable {
    if (socket_.status() != ConnectionStatus::connected) return done.complete(false);
    // Ids must differ even for two sends in one millisecond.
    const int64_t ms = std::max(nowMs(), lastLocalMs_ + 1);
    // Two sends at 1000 give local_1000 and local_1001; if the clock jumps back, the ids still
    // count on from the last one.
    lastLocalMs_ = ms;
    const QString id = QStringLiteral("local_%1").arg(ms);
    // Noted before sending, so that even an immediate echo is recognised.
    sentIds_.insert(id);
    socket_.send(models::outgoingChatFrame(id, text), projectId_);
    // No time is given, so a later copy with the hub's time still counts as a replay.
    remember(id, text, std::nullopt);
    ChatMessage m;
    m.message = models::Message{id, projectId_, QStringLiteral("user"), text, timeOfMs(ms)};
    m.senderType = SenderType::user;
    append(m);
    done.complete(true);
  };
  if (socket_.status() == ConnectionStatus::connected) {
    send();
  } else {
    // The connect outcome is not looked at: after the settle delay, send checks the status itself
    // and answers false if the hub is still away.
    socket_.connect().then(core::Guard(this), [this, send](const ChatSocket::ConnectCall::Outcome&) mutable {
      QTimer::singleShot(timing_.sendSettle, this, send);
    });
  }
  return done.pending();
}

void ChatNotifier::loadMore() {
  if (state().isLoading || !state().hasMore) return;
  ChatState loading = state();
  loading.isLoading = true;
  setState(std::move(loading));
  QTimer::singleShot(timing_.loadMore, this, [this] {
    // Read afresh, so messages added during the delay are kept.
    ChatState next = state();
    next.isLoading = false;
    next.hasMore = false;
    setState(std::move(next));
  });
}

core::Pending<bool, std::monostate> ChatNotifier::startNewConversation() {
  core::Completer<bool, std::monostate> done;
  if (!sessionId_) {
    done.complete(false);
    return done.pending();
  }
  // The new session is made only after the old one's rows are cleared; when clearing fails,
  // session and list stay unchanged.
  store_.clearSession(*sessionId_).then(core::Guard(this), [this, done](const ChatStore::Call<bool>::Outcome& cleared) mutable {
    if (!cleared || !*cleared) return done.complete(false);
    store_.createSession(projectId_).then(core::Guard(this), [this, done](const ChatStore::Call<QString>::Outcome& made) mutable {
      if (!made) return done.complete(false);
      useSession(*made);
      // seen_ and shownIds_ are left alone, so frames of the cleared conversation do not come back
      // if the hub replays them.
      ChatState next = state();
      next.messages.clear();
      next.hasMore = true;
      setState(std::move(next));
      done.complete(true);
    });
  });
  return done.pending();
}

// Clearing ready_ makes a second call, and the destructor's own unsubscribe, do nothing.
void ChatNotifier::dispose() {
  if (!ready_) return;
  socket_.unsubscribe(projectId_);
  ready_ = false;
}

}  // namespace orbilune::app::screens::chat
