/*
 * Turns calls of the shared client into calls that fail with a displayable text. List requests go
 * through listOf, which hands the reply to readList and the record type's fromJson; writing
 * requests build a JSON body first and go through done, which ignores the reply's content. Routes
 * that carry an agent id get their path from agentPath, and a rejected id ends in refused without
 * touching the network.
 */
#include "app/services/agents_service.h"

#include <QUrl>

#include "app/services/api_service.h"

namespace orbilune::app::services {

namespace {

const QString kShape = QStringLiteral("返回的数据格式不正确");

std::string utf8(const QString& s) { return s.toStdString(); }

core::Json textList(const QStringList& list) {
  core::Json out = core::Json::array();
  for (const QString& s : list) out.push_back(utf8(s));
  return out;
}

// The records of body[key]: none for a missing or null key; the first one
// that does not read fails them all.
template <class T>
std::expected<std::vector<T>, QString> readList(const core::Json& body, const char* key) {
  // A body that is not an object has no key to look up and counts as a wrong shape, unlike an
  // object that merely lacks the key, which gives an empty list.
  if (!body.is_object()) return std::unexpected(kShape);
  const auto list = body.find(key);
  std::vector<T> out;
  if (list == body.end() || list->is_null()) return out;
  if (!list->is_array()) return std::unexpected(kShape);
  for (const core::Json& item : *list) {
    auto record = T::fromJson(item);
    if (!record) return std::unexpected(QString::fromStdString(record.error()));
    out.push_back(std::move(*record));
  }
  return out;
}

// The lambda's copy of the completer finishes the pending handed out at the end. key is kept as a
// bare pointer until the reply arrives, so it must outlive the call; the callers here pass string
// literals.
template <class T>
AgentsCall<std::vector<T>> listOf(ApiCall call, const char* key) {
  core::Completer<std::vector<T>, QString> done;
  call.then([done, key](const ApiCall::Outcome& r) mutable {
    if (!r) return done.complete(std::unexpected(r.error().text()));
    done.complete(readList<T>(r->data, key));
  });
  return done.pending();
}

AgentsCall<std::monostate> done(ApiCall call) {
  core::Completer<std::monostate, QString> done;
  call.then([done](const ApiCall::Outcome& r) mutable {
    if (!r) return done.complete(std::unexpected(r.error().text()));
    done.complete(std::monostate{});
  });
  return done.pending();
}

// The pending is completed before it is returned, so callers handle a refused id exactly like a
// failed request.
AgentsCall<std::monostate> refused(const QString& why) {
  core::Completer<std::monostate, QString> c;
  c.complete(std::unexpected(why));
  return c.pending();
}

// "", "." and ".." would not name the agent once in the path.
std::optional<QString> agentPath(const QString& id) {
  // Percent-encoding leaves dots as they are, so "." and ".." need this test, while a slash is
  // escaped: "a/b" becomes "/agents/a%2Fb" and stays one segment.
  if (id.isEmpty() || id == u"." || id == u"..") return std::nullopt;
  return QStringLiteral("/agents/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

const QString kBadId = QStringLiteral("无效的智能体 id");

}  // namespace

// Each field is written even when empty, so the caller must fill in the values it wants kept: an
// untouched teamId goes out as "".
core::Json agentUpdateBody(const AgentUpdate& u) {
  core::Json body = core::Json::object();
  body["name"] = utf8(u.name);
  body["role_description"] = utf8(u.roleDescription);
  body["max_load"] = u.maxLoad;
  body["skills"] = textList(u.skills);
  body["team_id"] = utf8(u.teamId);
  body["soul_id"] = utf8(u.soulId);
  body["persona"] = utf8(u.persona);
  return body;
}

core::Json newAgentBody(const NewAgent& a) {
  core::Json body = core::Json::object();
  body["name"] = utf8(a.name);
  body["role_description"] = utf8(a.roleDescription);
  body["skills"] = textList(a.skills);
  body["max_load"] = 1;
  // Only an absent team becomes null; a present but empty id is still sent as "".
  body["team_id"] = a.teamId ? core::Json(utf8(*a.teamId)) : core::Json(nullptr);
  return body;
}

core::Json newTeamBody(const NewTeam& t) {
  core::Json body = core::Json::object();
  body["name"] = utf8(t.name);
  body["description"] = utf8(t.description);
  body["member_ids"] = textList(t.memberIds);
  return body;
}

AgentsCall<std::vector<models::Agent>> AgentsService::agents() {
  return listOf<models::Agent>(api_.get(QStringLiteral("/agents")), "data");
}

AgentsCall<std::vector<models::Skill>> AgentsService::skills() {
  return listOf<models::Skill>(api_.get(QStringLiteral("/skills")), "data");
}

AgentsCall<std::vector<models::Team>> AgentsService::teams() {
  // This list sits under "teams", not "data" as in the other three; with the wrong key the result
  // would be an empty list and no error.
  return listOf<models::Team>(api_.get(QStringLiteral("/teams")), "teams");
}

AgentsCall<std::vector<models::Soul>> AgentsService::souls() {
  return listOf<models::Soul>(api_.get(QStringLiteral("/market/souls")), "data");
}

AgentsCall<std::monostate> AgentsService::startAgent(const QString& id) {
  const auto path = agentPath(id);
  if (!path) return refused(kBadId);
  return done(api_.post(*path + QStringLiteral("/start")));
}

AgentsCall<std::monostate> AgentsService::updateAgent(const QString& id, const AgentUpdate& update) {
  const auto path = agentPath(id);
  if (!path) return refused(kBadId);
  return done(api_.put(*path, agentUpdateBody(update)));
}

AgentsCall<std::monostate> AgentsService::createAgent(const NewAgent& agent) {
  return done(api_.post(QStringLiteral("/agents"), newAgentBody(agent)));
}

AgentsCall<std::monostate> AgentsService::createTeam(const NewTeam& team) {
  return done(api_.post(QStringLiteral("/teams"), newTeamBody(team)));
}

}  // namespace orbilune::app::services
