#pragma once
// What the operations chat reads from a command (pure): its flags, the
// platform it names and the count it asks for; the eight default agent
// roles of a workspace; and the reply sentence the automation chain ends
// with.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

#include "app/services/saas_service.h"

namespace orbilune::app::screens::ops {

// Substring tests on the command text.
struct CommandFlags {
  bool fullLoop = false;
  bool wantsTrends = false;
  bool wantsAgents = false;
  bool wantsPublish = false;
  bool wantsArticles = false;
  bool wantsVideos = false;
  bool operator==(const CommandFlags&) const = default;
};
CommandFlags parseCommandFlags(const QString& command);

// "douyin", "kuaishou" or "xiaohongshu" when the text names one (in that
// order of preference), else none.
std::optional<QString> detectPlatform(const QString& command);

// The first run of ASCII digits, at most kMaxCount; no digits, 0 or a
// number past 64 bits give the fallback.
inline constexpr int64_t kMaxCount = 8;
int64_t extractCount(const QString& command, int64_t fallback);

struct AgentRoleTemplate {
  const char* roleKey;
  const char* name;
  const char* personaId;
  int64_t instanceCount;
  const char* publicSkills;
  const char* privateSkills;
  const char* duty;
  const char* skills;
  const char* persona;
  // The description carries texts of its own for some roles; null: the
  // role's duty or skills.
  const char* descriptionDuty;
  const char* descriptionSkills;

  // "职责: …\n技能: …\n灵魂人格: …".
  QString description() const;
  // The body of the create or complete request, in its fixed key order.
  services::AgentRoleInput body() const;
};

inline constexpr const char* kAgentRoleGroup = "self_media";
const std::array<AgentRoleTemplate, 8>& agentRoleTemplates();

// The pieces joined by "，", then the full loop's ending or "。"; the
// unclear-command reply when there is no piece.
QString commandReply(const QStringList& pieces, bool fullLoop);

// The chain's fixed replies and pieces.
namespace reply {
inline const QString kReceived = QStringLiteral("已接收任务，正在后台编排运营仿真链路...");
inline const QString kFailedPrefix = QStringLiteral("任务执行失败：");
inline const QString kNoTrendSource = QStringLiteral(
    "我准备先同步中心热点库，但当前本地端还没有配置官网热点服务。请先补齐 `trend_data.base_url` 和 "
    "`trend_data.hot_endpoint`，随后我就能继续推进完整闭环。");
inline const QString kNoCandidate = QStringLiteral("中心热点库检查完成，但当前分类没有可用热点，暂时无法继续生成内容。");
inline const QString kUnclear = QStringLiteral("指令已收到，但这句话还不够明确。");
inline const QString kAgentsReady = QStringLiteral("岗位 Agent 已就绪");
inline const QString kTrendsSynced = QStringLiteral("中心热点库已同步");
QString videos(int64_t n);
QString articles(int64_t n);
QString packages(int64_t n);
}  // namespace reply

}  // namespace orbilune::app::screens::ops
