#pragma once
// The console's operations chat as it is kept on disk: the message and
// session records, the six default sessions, the merge of a stored file
// over the defaults, and the session a command belongs to. Pure: the file
// itself is read and written by services::ConsoleFileStore.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "app/core/json.h"

namespace orbilune::app::screens {

// Stored by name, in this order.
enum class OpsChatRole { assistant, user, system, status };
QString opsChatRoleName(OpsChatRole role);

// Local date texts of the store: "2026-05-01T09:30:00.125", no zone.
QString opsLocalDateText(const QDateTime& at);

struct OpsChatMessage {
  OpsChatRole role = OpsChatRole::assistant;
  QString text;
  QDateTime createdAt;

  core::Json toJson() const;
  // Unknown or missing role: assistant; missing date: now.
  static OpsChatMessage fromJson(const core::Json& json, const QDateTime& now);
  bool operator==(const OpsChatMessage&) const = default;
};

struct OpsChatSession {
  QString id;
  QString title;
  QString scope;
  QList<OpsChatMessage> messages;  // oldest first
  QDateTime updatedAt;

  OpsChatSession copyWith(QList<OpsChatMessage> nextMessages, QDateTime nextUpdatedAt) const;
  core::Json toJson() const;
  // Fallbacks: id "", title "未命名会话", scope "自媒体", date now. None when
  // messages is neither a list nor null (which ends a whole load).
  static std::optional<OpsChatSession> fromJson(const core::Json& json, const QDateTime& now);
  bool operator==(const OpsChatSession&) const = default;
};

// "general", "douyin", "kuaishou", "xiaohongshu", "video", "article"; all
// dated now, "general" with its one greeting.
QList<OpsChatSession> defaultChatSessions(const QDateTime& now);

struct StoredChat {
  QList<OpsChatSession> sessions;
  QString activeSessionId;
};

// The stored file's root merged over defaults: a stored session replaces
// its default whole (the first with that id wins), other ids follow in file
// order. None when the root is unusable or holds no session with an id:
// the chat keeps what it has.
std::optional<StoredChat> mergeStoredSessions(const core::Json& root, const QList<OpsChatSession>& defaults,
                                              const QDateTime& now);

// The file's root: {active_session_id, sessions}.
core::Json chatStoreJson(const QString& activeSessionId, const QList<OpsChatSession>& sessions);

// The session a command's text belongs to (抖音, 快手, 小红书, 视频/脚本,
// 图文/文章/笔记, first match wins), else current.
QString detectChatSessionId(const QString& command, const QString& current);

}  // namespace orbilune::app::screens
