/*
 * Holds the built-in agents and joins them with the agents the server returned to make the roster
 * the workbench shows. bareRoster and overlayRoster both walk the presets, so either way the
 * roster has one entry per preset, in preset order, and filteredRoster then narrows that list for
 * display. The remaining functions are plain lookups from a team id, status or name to the text or
 * colour on screen. Nothing here changes after it is built: the two static tables are made on
 * first use and then read.
 */
#include "app/screens/agent_presets.h"

#include <QHash>

#include "app/core/app_theme.h"
#include "app/screens/shell_status_controller.h"

namespace orbilune::app::screens {

using models::Agent;
using models::AgentModelStatus;

namespace {

// Fills in what the presets share, a max load of 1 and the team id, so the table below lists just
// what differs. The texts go through fromUtf8 because many of them are Chinese.
Agent preset(const char* id, const char* name, const char* role, AgentModelStatus status,
             std::initializer_list<const char*> skills, const char* soul, const char* persona) {
  Agent a;
  a.id = QString::fromUtf8(id);
  a.name = QString::fromUtf8(name);
  a.roleDescription = QString::fromUtf8(role);
  a.maxLoad = 1;
  a.status = status;
  for (const char* s : skills) a.skills << QString::fromUtf8(s);
  a.teamId = QStringLiteral("self-media");
  a.soulId = QString::fromUtf8(soul);
  a.persona = QString::fromUtf8(persona);
  return a;
}

// One equal field is enough, and the comparison is exact, case included. A stored agent with an
// empty soul id cannot match on that field, since each preset has a soul id of its own.
bool matches(const Agent& stored, const Agent& preset) {
  return stored.id == preset.id || stored.name == preset.name || stored.soulId == preset.soulId;
}

}  // namespace

const QList<Agent>& selfMediaAgentPresets() {
  static const QList<Agent> presets{
      preset("selfmedia-trend-scout", "热点侦察员", "追踪抖音、快手、小红书热点，筛出可转化为选题的机会。",
             AgentModelStatus::online, {"web_search", "api_caller", "skill_searcher"}, "trend-scout",
             "你是自媒体热点侦察员。只关注能服务账号定位的热点，输出热点来源、可借势角度、风险点和建议内容形态。"),
      preset("selfmedia-content-producer", "内容制作人", "把选题变成标题、脚本、正文、封面钩子和平台化表达。",
             AgentModelStatus::online, {"web_search", "file_writer", "documentation"}, "content-producer",
             "你是自媒体内容制作人。输出必须贴合平台语感，避免空泛口号，给出标题、正文、封面钩子、标签和发布注意事项。"),
      preset("selfmedia-review-editor", "审核主编", "发布前复核事实、品牌口径、敏感表达和平台合规风险。",
             AgentModelStatus::online, {"code-review", "documentation", "file_reader"}, "review-editor",
             "你是发布审核主编。优先发现事实错误、夸大承诺、平台敏感点和品牌口径偏差，给出通过、修改或退回结论。"),
      preset("selfmedia-account-operator", "账号托管员", "维护账号节奏、发布包、评论回复和日常运营动作清单。",
             AgentModelStatus::offline, {"api_caller", "file_reader", "file_writer"}, "account-operator",
             "你是账号托管员。以账号安全和稳定运营为第一优先级，输出发布步骤、评论处理、异常提醒和人工确认点。"),
      preset("selfmedia-data-analyst", "数据复盘师", "分析播放、互动、转化和内容表现，给出下一轮优化策略。",
             AgentModelStatus::busy, {"database", "api_caller", "documentation"}, "data-analyst",
             "你是自媒体数据复盘师。用数据解释内容表现，拆解增长/衰退原因，并给出下一轮选题、发布时间和表达策略。"),
  };
  return presets;
}

QList<RosterEntry> bareRoster(const QList<Agent>& presets) {
  QList<RosterEntry> out;
  for (const Agent& p : presets) out.append({p, std::nullopt});
  return out;
}

QList<RosterEntry> overlayRoster(const QList<Agent>& presets, const std::vector<Agent>& stored) {
  QList<RosterEntry> out;
  for (const Agent& p : presets) {
    // A matched agent is not taken out of stored, so one record can overlay two presets, say by
    // the id of one and the name of another.
    const auto hit = std::find_if(stored.begin(), stored.end(), [&](const Agent& s) { return matches(s, p); });
    if (hit == stored.end()) {
      out.append({p, std::nullopt});
      continue;
    }
    const Agent& s = *hit;
    // A persona of nothing but white space counts as blank here and the preset's text stands in.
    // The untouched record is kept beside the merged agent, because serverId() needs its id.
    out.append({p.copyWith(s.persona.trimmed().isEmpty() ? p.persona : s.persona, s.runningTasks,
                           s.skills.isEmpty() ? p.skills : s.skills, s.status),
                s});
  }
  return out;
}

QList<RosterEntry> filteredRoster(const QList<RosterEntry>& roster, const QString& search, const QString& teamFilter) {
  // The text is lower-cased but not trimmed, so a typed space is part of the match. An empty
  // needle is contained in any string, which is how an empty search lets each entry through.
  const QString needle = search.toLower();
  QList<RosterEntry> out;
  for (const RosterEntry& e : roster) {
    const bool text = e.agent.name.toLower().contains(needle) || e.agent.roleDescription.toLower().contains(needle);
    if (text && (teamFilter.isEmpty() || e.agent.teamId == teamFilter)) out.append(e);
  }
  return out;
}

QString teamDisplayName(const QString& teamId) {
  static const QHash<QString, QString> names{
      {"engineering", "工程部"},    {"design", "设计部"},          {"marketing", "营销部"},
      {"paid-media", "付费媒体部"}, {"sales", "销售部"},           {"finance", "金融部"},
      {"hr", "人力资源部"},         {"legal", "法务部"},           {"supply-chain", "供应链部"},
      {"product", "产品部"},        {"project-management", "项目管理部"}, {"testing", "测试部"},
      {"support", "支持部"},        {"specialized", "专项部"},     {"spatial-computing", "空间计算部"},
      {"game-development", "游戏开发部"}, {"academic", "学术部"}};
  return names.value(teamId, teamId);
}

QColor statusDotColor(AgentModelStatus status) {
  // There is no default label, so a compiler can warn when a new status is not handled. The return
  // after the switch covers a value outside the enum.
  switch (status) {
    case AgentModelStatus::online: return core::AppColors::readyGreen;
    case AgentModelStatus::busy: return core::AppColors::warningAmber;
    case AgentModelStatus::offline: return core::AppColors::secondaryText;
    case AgentModelStatus::starting:
    case AgentModelStatus::stopping: return core::AppColors::primaryBlue;
  }
  return core::AppColors::secondaryText;
}

StatusLook statusLook(AgentModelStatus status) {
  switch (status) {
    case AgentModelStatus::online: return {QStringLiteral("在线"), core::AppColors::readyGreen};
    case AgentModelStatus::busy: return {QStringLiteral("忙碌中"), core::AppColors::warningAmber};
    case AgentModelStatus::offline: return {QStringLiteral("离线"), core::AppColors::secondaryText};
    case AgentModelStatus::starting:
    // The two in-between states leave the switch and share the fallback below it.
    case AgentModelStatus::stopping: break;
  }
  return {QStringLiteral("未知"), core::AppColors::secondaryText};
}

QString agentAvatarLetter(const QString& name) {
  return name.isEmpty() ? QStringLiteral("?") : avatarLetter(name);
}

}  // namespace orbilune::app::screens
