/*
 * Converts chat sessions to and from JSON, lays a saved set over the built-in sessions, and picks
 * a session for a command by its keywords. chatStoreJson() writes the keys that
 * mergeStoredSessions() reads back. Reading fills gaps with fallbacks, but an unusable structure
 * gives an empty optional. The current time is passed in as now, and nothing here touches a file.
 */
#include "app/screens/ops_chat_store.h"

#include <array>
#include <utility>

#include "app/models/json_read.h"

namespace orbilune::app::screens {

namespace {

using core::Json;

// Treats a missing key and an explicit null alike. The pointer leads into obj and is valid only as
// long as obj is alive and unchanged.
const Json* member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// The fallback covers only a missing or null value; text that is present but empty is returned as
// it is.
QString textAt(const Json& obj, const char* key, const QString& fallback = {}) {
  const Json* v = member(obj, key);
  return v ? models::textForm(*v) : fallback;
}

// A missing date and one that can't be parsed both become now, so a damaged timestamp doesn't
// reject the record.
QDateTime dateAt(const Json& obj, const char* key, const QDateTime& now) {
  const Json* v = member(obj, key);
  if (!v) return now;
  std::optional<QDateTime> parsed = models::parseDate(*v);
  return parsed ? parsed->toLocalTime() : now;
}

// The roles that fromJson() tries by name. A new role must be added here too, or its saved
// messages read back with the default role.
constexpr std::array kRoles{OpsChatRole::assistant, OpsChatRole::user, OpsChatRole::system, OpsChatRole::status};

}  // namespace

QString opsChatRoleName(OpsChatRole role) {
  switch (role) {
    case OpsChatRole::assistant: return QStringLiteral("assistant");
    case OpsChatRole::user: return QStringLiteral("user");
    case OpsChatRole::system: return QStringLiteral("system");
    case OpsChatRole::status: return QStringLiteral("status");
  }
  // Reached only for a value outside the enum.
  return QStringLiteral("assistant");
}

// Qt keeps milliseconds only, so the microsecond digits never show.
QString opsLocalDateText(const QDateTime& at) {
  // The text is local time without a UTC offset, and zzz pads the milliseconds, so 45 ms is
  // written as .045.
  return at.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

Json OpsChatMessage::toJson() const {
  Json j = Json::object();
  j["role"] = opsChatRoleName(role).toStdString();
  j["text"] = text.toStdString();
  j["created_at"] = opsLocalDateText(createdAt).toStdString();
  return j;
}

// Never fails: an unknown or missing role keeps the default of OpsChatMessage, missing text is
// empty, and a missing date is now.
OpsChatMessage OpsChatMessage::fromJson(const Json& json, const QDateTime& now) {
  OpsChatMessage m;
  const QString role = textAt(json, "role");
  for (OpsChatRole r : kRoles) {
    if (member(json, "role") && opsChatRoleName(r) == role) {
      m.role = r;
      break;
    }
  }
  m.text = textAt(json, "text");
  m.createdAt = dateAt(json, "created_at", now);
  return m;
}

// Fills the fields by position, as defaultChatSessions() does, so reordering the struct's members
// would break both.
OpsChatSession OpsChatSession::copyWith(QList<OpsChatMessage> nextMessages, QDateTime nextUpdatedAt) const {
  return OpsChatSession{id, title, scope, std::move(nextMessages), std::move(nextUpdatedAt)};
}

Json OpsChatSession::toJson() const {
  Json j = Json::object();
  j["id"] = id.toStdString();
  j["title"] = title.toStdString();
  j["scope"] = scope.toStdString();
  j["updated_at"] = opsLocalDateText(updatedAt).toStdString();
  Json list = Json::array();
  for (const OpsChatMessage& m : messages) list.push_back(m.toJson());
  j["messages"] = std::move(list);
  return j;
}

std::optional<OpsChatSession> OpsChatSession::fromJson(const Json& json, const QDateTime& now) {
  OpsChatSession s;
  s.id = textAt(json, "id");
  s.title = textAt(json, "title", QStringLiteral("未命名会话"));
  s.scope = textAt(json, "scope", QStringLiteral("自媒体"));
  s.updatedAt = dateAt(json, "updated_at", now);
  if (const Json* messages = member(json, "messages")) {
    // Missing messages mean an empty session, but a value that isn't an array rejects it. Entries
    // that aren't objects are merely skipped.
    if (!messages->is_array()) return std::nullopt;
    for (const Json& m : *messages) {
      if (m.is_object()) s.messages.push_back(OpsChatMessage::fromJson(m, now));
    }
  }
  return s;
}

// The order here is the order mergeStoredSessions() returns, and the ids must match those in
// detectChatSessionId().
QList<OpsChatSession> defaultChatSessions(const QDateTime& now) {
  const OpsChatMessage greeting{
      OpsChatRole::assistant,
      QStringLiteral("运营指挥台已连接。你可以直接下达任务，例如“同步热点库并生成 3 条抖音视频”，或者“跑一轮今日闭环”。"),
      now};
  return {
      {QStringLiteral("general"), QStringLiteral("运营总控"), QStringLiteral("全平台"), {greeting}, now},
      {QStringLiteral("douyin"), QStringLiteral("抖音运营"), QStringLiteral("短视频"), {}, now},
      {QStringLiteral("kuaishou"), QStringLiteral("快手运营"), QStringLiteral("短视频"), {}, now},
      {QStringLiteral("xiaohongshu"), QStringLiteral("小红书运营"), QStringLiteral("图文/种草"), {}, now},
      {QStringLiteral("video"), QStringLiteral("视频制作"), QStringLiteral("脚本/剪辑"), {}, now},
      {QStringLiteral("article"), QStringLiteral("图文制作"), QStringLiteral("文章/笔记"), {}, now},
  };
}

std::optional<StoredChat> mergeStoredSessions(const Json& root, const QList<OpsChatSession>& defaults,
                                              const QDateTime& now) {
  if (!root.is_object()) return std::nullopt;
  QList<OpsChatSession> stored;
  if (const Json* sessions = member(root, "sessions")) {
    if (!sessions->is_array()) return std::nullopt;
    for (const Json& element : *sessions) {
      if (!element.is_object()) continue;
      std::optional<OpsChatSession> s = OpsChatSession::fromJson(element, now);
      // One session with malformed messages discards the whole saved set, whereas one without an
      // id is just left out.
      if (!s) return std::nullopt;
      if (!s->id.isEmpty()) stored.push_back(std::move(*s));
    }
  }
  if (stored.isEmpty()) return std::nullopt;

  StoredChat out;
  auto isDefaultId = [&defaults](const QString& id) {
    for (const OpsChatSession& d : defaults) {
      if (d.id == id) return true;
    }
    return false;
  };
  // Defaults come first in their own order, each replaced by the first stored session with its id;
  // other stored sessions follow. Stored [x, video] gives the six defaults, with video from the
  // store, and then x.
  for (const OpsChatSession& d : defaults) {
    const OpsChatSession* pick = &d;
    for (const OpsChatSession& s : stored) {
      if (s.id == d.id) {
        pick = &s;
        break;
      }
    }
    out.sessions.push_back(*pick);
  }
  for (const OpsChatSession& s : stored) {
    if (!isDefaultId(s.id)) out.sessions.push_back(s);
  }
  out.activeSessionId = textAt(root, "active_session_id", QStringLiteral("general"));
  bool known = false;
  for (const OpsChatSession& s : out.sessions) known = known || s.id == out.activeSessionId;
  // The list can't be empty here: a stored session either matches a default or was appended.
  if (!known) out.activeSessionId = out.sessions.first().id;
  return out;
}

Json chatStoreJson(const QString& activeSessionId, const QList<OpsChatSession>& sessions) {
  Json root = Json::object();
  root["active_session_id"] = activeSessionId.toStdString();
  Json list = Json::array();
  for (const OpsChatSession& s : sessions) list.push_back(s.toJson());
  root["sessions"] = std::move(list);
  return root;
}

QString detectChatSessionId(const QString& command, const QString& current) {
  static const std::array<std::pair<const char16_t*, const char*>, 8> kWords{{
      {u"抖音", "douyin"},
      {u"快手", "kuaishou"},
      {u"小红书", "xiaohongshu"},
      {u"视频", "video"},
      {u"脚本", "video"},
      {u"图文", "article"},
      {u"文章", "article"},
      {u"笔记", "article"},
  }};
  // The first table entry found wins, wherever it stands in the command. "生成 3 条抖音视频" contains
  // both 抖音 and 视频 and goes to douyin, because platform words precede content types.
  for (const auto& [word, id] : kWords) {
    if (command.contains(QString::fromUtf16(word))) return QString::fromLatin1(id);
  }
  return current;
}

}  // namespace orbilune::app::screens
