#include "app/models/agent.h"

#include <array>
#include <utility>

#include "app/models/json_strict.h"

namespace orbilune::app::models {

namespace {

constexpr std::array kModelStatusNames = {"online", "busy", "offline", "starting", "stopping"};

// Assigns a read value to out, or keeps the error for the caller.
template <class T, class U>
bool take(Read<T> r, U& out, std::string& error) {
  if (!r) {
    error = std::move(r.error());
    return false;
  }
  out = std::move(*r);
  return true;
}

Json dateJson(const std::optional<QDateTime>& d) {
  if (!d) return nullptr;
  return d->toString(Qt::ISODateWithMs).toStdString();
}

Json listJson(const QStringList& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

}  // namespace

QString agentModelStatusName(AgentModelStatus status) {
  return QString::fromLatin1(kModelStatusNames[static_cast<size_t>(status)]);
}

AgentModelStatus agentModelStatusFromName(const QString& name) {
  for (size_t i = 0; i < kModelStatusNames.size(); ++i) {
    if (name == QLatin1String(kModelStatusNames[i])) return static_cast<AgentModelStatus>(i);
  }
  return AgentModelStatus::offline;
}

QString agentStatusName(AgentStatus status) {
  switch (status) {
    case AgentStatus::online: return QStringLiteral("online");
    case AgentStatus::busy: return QStringLiteral("busy");
    case AgentStatus::offline: break;
  }
  return QStringLiteral("offline");
}

Read<Agent> Agent::fromJson(const Json& json) {
  if (auto ok = requireObject(json, "Agent"); !ok) return std::unexpected(ok.error());
  Agent a;
  std::string e;
  QString status;
  const bool ok = take(strict::requiredText(json, "id"), a.id, e) &&
                  take(strict::requiredText(json, "name"), a.name, e) &&
                  take(strict::text(json, "role_description"), a.roleDescription, e) &&
                  take(strict::wholeNumber(json, "max_load", 1), a.maxLoad, e) &&
                  take(strict::text(json, "status", QStringLiteral("offline")), status, e) &&
                  take(strict::textList(json, "skills"), a.skills, e) &&
                  take(strict::textList(json, "running_tasks"), a.runningTasks, e) &&
                  take(strict::text(json, "team_id"), a.teamId, e) &&
                  take(strict::text(json, "soul_id"), a.soulId, e) &&
                  take(strict::text(json, "persona"), a.persona, e) &&
                  take(strict::date(json, "created_at"), a.createdAt, e) &&
                  take(strict::date(json, "updated_at"), a.updatedAt, e);
  if (!ok) return std::unexpected("Agent: " + e);
  a.status = agentModelStatusFromName(status);
  return a;
}

Json Agent::toJson() const {
  Json j = Json::object();
  j["id"] = id.toStdString();
  j["name"] = name.toStdString();
  j["role_description"] = roleDescription.toStdString();
  j["max_load"] = maxLoad;
  j["status"] = agentModelStatusName(status).toStdString();
  j["skills"] = listJson(skills);
  j["running_tasks"] = listJson(runningTasks);
  j["team_id"] = teamId.toStdString();
  j["soul_id"] = soulId.toStdString();
  j["persona"] = persona.toStdString();
  j["created_at"] = dateJson(createdAt);
  j["updated_at"] = dateJson(updatedAt);
  return j;
}

Agent Agent::copyWith(QString newPersona, QStringList newRunningTasks, QStringList newSkills,
                      AgentModelStatus newStatus) const {
  Agent a = *this;
  a.persona = std::move(newPersona);
  a.runningTasks = std::move(newRunningTasks);
  a.skills = std::move(newSkills);
  a.status = newStatus;
  return a;
}

Read<Skill> Skill::fromJson(const Json& json) {
  if (auto ok = requireObject(json, "Skill"); !ok) return std::unexpected(ok.error());
  Skill s;
  std::string e;
  const bool ok = take(strict::requiredText(json, "id"), s.id, e) &&
                  take(strict::requiredText(json, "name"), s.name, e) &&
                  take(strict::text(json, "description"), s.description, e);
  if (!ok) return std::unexpected("Skill: " + e);
  return s;
}

Json Skill::toJson() const {
  Json j = Json::object();
  j["id"] = id.toStdString();
  j["name"] = name.toStdString();
  j["description"] = description.toStdString();
  return j;
}

QString Skill::nameZh() const {
  static const std::array<std::pair<const char*, const char*>, 15> kNames = {{
      {"file_reader", "文件读取"},
      {"code_executor", "代码执行"},
      {"web_search", "网络搜索"},
      {"shell_command", "Shell命令"},
      {"file_writer", "文件写入"},
      {"api_caller", "API调用"},
      {"skill_searcher", "技能搜索"},
      {"git", "Git助手"},
      {"docker", "Docker助手"},
      {"code-review", "代码审查"},
      {"database", "数据库助手"},
      {"api-designer", "API设计器"},
      {"test-generator", "测试生成器"},
      {"documentation", "文档写作"},
      {"cicd", "CI/CD自动化"},
  }};
  for (const auto& [key, label] : kNames) {
    if (id == QLatin1String(key)) return QString::fromUtf8(label);
  }
  return name;
}

Read<TeamMember> TeamMember::fromJson(const Json& json) {
  if (auto ok = requireObject(json, "TeamMember"); !ok) return std::unexpected(ok.error());
  TeamMember m;
  std::string e;
  const bool ok = take(strict::requiredText(json, "id"), m.id, e) &&
                  take(strict::requiredText(json, "name"), m.name, e) &&
                  take(strict::requiredText(json, "role"), m.role, e) &&
                  take(strict::text(json, "duty"), m.duty, e) &&
                  take(strict::text(json, "persona"), m.persona, e) &&
                  take(strict::textList(json, "skills"), m.skills, e) &&
                  take(strict::wholeNumber(json, "max_load", 1), m.maxLoad, e);
  if (!ok) return std::unexpected("TeamMember: " + e);
  return m;
}

Read<Team> Team::fromJson(const Json& json) {
  if (auto ok = requireObject(json, "Team"); !ok) return std::unexpected(ok.error());
  Team t;
  std::string e;
  const bool ok = take(strict::requiredText(json, "id"), t.id, e) &&
                  take(strict::requiredText(json, "name"), t.name, e) &&
                  take(strict::text(json, "description"), t.description, e) &&
                  take(strict::textList(json, "skill_pool"), t.skillPool, e);
  if (!ok) return std::unexpected("Team: " + e);
  auto members = json.find("members");
  if (members != json.end() && !members->is_null()) {
    if (!members->is_array()) return std::unexpected(std::string("Team: members: expected a list"));
    for (const Json& item : *members) {
      if (!item.is_object()) return std::unexpected(std::string("Team: members item: expected an object"));
      auto m = TeamMember::fromJson(item);
      if (!m) return std::unexpected("Team: " + m.error());
      t.members.push_back(std::move(*m));
    }
  }
  return t;
}

}  // namespace orbilune::app::models
