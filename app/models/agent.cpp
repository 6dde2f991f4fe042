/*
 * Turns agent and skill values into names, and model status names back into values. A status name
 * or skill id that isn't known gets a fallback instead of an error, so callers have no failure to
 * handle.
 */
#include "app/models/agent.h"

#include <array>
#include <utility>


namespace orbilune::app::models {

namespace {

// Indexed by the enum's numeric value, so the order here must match the order of AgentModelStatus;
// a new status needs its name at the same position.
constexpr std::array kModelStatusNames = {"online", "busy", "offline", "starting", "stopping"};

}  // namespace

QString agentModelStatusName(AgentModelStatus status) {
  return QString::fromLatin1(kModelStatusNames[static_cast<size_t>(status)]);
}

// The match is exact, including case: "busy" is found at index 1, while "Busy" gives offline.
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

// All four fields are replaced, so an empty list clears the old one; pass the current value to
// keep it. The other fields are copied from this agent.
Agent Agent::copyWith(QString newPersona, QStringList newRunningTasks, QStringList newSkills,
                      AgentModelStatus newStatus) const {
  Agent a = *this;
  a.persona = std::move(newPersona);
  a.runningTasks = std::move(newRunningTasks);
  a.skills = std::move(newSkills);
  a.status = newStatus;
  return a;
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
  // Looked up by id, not by name; an id outside the table falls back to the skill's own name.
  for (const auto& [key, label] : kNames) {
    if (id == QLatin1String(key)) return QString::fromUtf8(label);
  }
  return name;
}

}  // namespace orbilune::app::models
