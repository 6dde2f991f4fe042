#pragma once
// The app's own record of every project chat: sessions and their messages
// in one SQLite file (by default Documents/orbilune/data/chat_history.db;
// providers::chatStorageProvider makes the app's store from
// chatStorageOptionsProvider). One worker thread owns the
// connection and runs the operations in the order they were asked for;
// results come back on the UI thread.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/pending.h"

namespace orbilune::app::services {

// A stored chat message, one row of chat_messages.
struct ChatMessage {
  QString id;
  QString sessionId;
  QString projectId;
  QString senderId;
  std::optional<QString> senderName;
  QString content;
  QString contentType = QStringLiteral("text");
  std::optional<QString> agentStatus;
  int64_t createdAt = 0;  // ms since the epoch
  bool isFromMe = false;

  // The ten columns by name; is_from_me as 1 or 0, missing texts as null.
  QVariantMap toMap() const;
  // A row: texts and integers as stated, a null content_type is "text",
  // only is_from_me 1 is true; any other kind of value fails.
  static std::expected<ChatMessage, QString> fromMap(const QVariantMap& row);
  QDateTime createdAtDate() const;
  bool operator==(const ChatMessage&) const = default;
};

// A stored session, one row of chat_sessions.
struct ChatSession {
  QString id;
  QString projectId;
  std::optional<QString> title;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::optional<int64_t> messageCount;
  std::optional<QString> lastMessage;

  static std::expected<ChatSession, QString> fromMap(const QVariantMap& row);
  bool operator==(const ChatSession&) const = default;
};

struct ChatStorageOptions {
  // The database file; empty: chat_history.db in Documents/orbilune/data,
  // the folder made when missing.
  QString databasePath;
  // Milliseconds since the epoch, called on the worker thread; empty: the
  // system clock.
  std::function<int64_t()> clock;
};

class ChatStorageService {
 public:
  template <class T>
  using Call = core::Pending<T, QString>;
  using Clock = std::function<int64_t()>;
  using Options = ChatStorageOptions;

  explicit ChatStorageService(Options options);
  explicit ChatStorageService(Clock clock = {})
      : ChatStorageService(Options{.databasePath = {}, .clock = std::move(clock)}) {}
  ~ChatStorageService();
  ChatStorageService(const ChatStorageService&) = delete;
  ChatStorageService& operator=(const ChatStorageService&) = delete;

  // Opens the database once; a failed open is tried again by the next call.
  Call<bool> init();
  // The new session's id.
  Call<QString> createSession(const QString& projectId);
  Call<bool> saveMessage(const ChatMessage& message);
  // Sets the named columns and updated_at (which values gains). Only the
  // columns of chat_sessions are accepted.
  Call<bool> updateSession(const QString& sessionId, QVariantMap& values);
  Call<bool> clearSessionMessages(const QString& sessionId);
  // Oldest first.
  Call<QList<ChatMessage>> getSessionMessages(const QString& sessionId);
  // The project's most recently updated session, if any.
  Call<std::optional<ChatSession>> getActiveSession(const QString& projectId);

 private:
  struct Db;
  template <class T>
  using Outcome = std::expected<T, QString>;

  // Runs job on the worker after every earlier job; its outcome completes
  // the call on the UI thread.
  template <class T>
  Call<T> run(std::function<Outcome<T>(Db&)> job) {
    core::Completer<T, QString> done;
    post([done, job = std::move(job)](Db& db) mutable {
      finish(done, job(db));
    });
    return done.pending();
  }
  template <class T>
  static void finish(core::Completer<T, QString> done, Outcome<T> outcome) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, outcome]() mutable { done.complete(outcome); },
        Qt::QueuedConnection);
  }
  void post(std::function<void(Db&)> job);

  Clock clock_;
  std::unique_ptr<Db> db_;
  QThreadPool worker_;
};

}  // namespace orbilune::app::services
