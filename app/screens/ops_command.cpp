/*
 * Turns the free text of a chat command into flags, a platform and a count by plain substring and
 * digit matching, and holds the default agent roles and the wording of the answers. The readers do
 * not depend on one another: each scans the whole command and keeps nothing between calls. The
 * role table is built on first use and stores raw UTF-8 pointers, which become QStrings only when
 * a role's description or request body is asked for. commandReply closes the chain by joining
 * finished pieces into one sentence.
 */
#include "app/screens/ops_command.h"

#include <QRegularExpression>

#include <algorithm>

namespace orbilune::app::screens::ops {

CommandFlags parseCommandFlags(const QString& command) {
  auto any = [&command](std::initializer_list<const char*> words) {
    for (const char* w : words) {
      if (command.contains(QString::fromUtf8(w))) return true;
    }
    return false;
  };
  CommandFlags f;
  // Has to be set before the three flags below, which it switches on. "跑一轮视频" sets fullLoop,
  // wantsTrends, wantsAgents, wantsPublish and wantsVideos.
  f.fullLoop = any({"闭环", "全流程", "跑一轮", "自动"});
  f.wantsTrends = f.fullLoop || any({"热点", "热搜"});
  // Only this word is matched without regard to case, so "Agent" and "AGENT" both count.
  f.wantsAgents = f.fullLoop || any({"岗位"}) || command.toLower().contains(QLatin1String("agent"));
  f.wantsPublish = f.fullLoop || any({"发布", "排期"});
  // Articles and videos are not implied by the full loop: a bare "自动" leaves both flags false, and
  // the caller has to choose what to generate.
  f.wantsArticles = any({"图文", "文章"});
  f.wantsVideos = any({"视频", "脚本"});
  return f;
}

std::optional<QString> detectPlatform(const QString& command) {
  // The order of the tests decides when several platforms are named: "快手和抖音" gives "douyin".
  if (command.contains(QStringLiteral("抖音"))) return QStringLiteral("douyin");
  if (command.contains(QStringLiteral("快手"))) return QStringLiteral("kuaishou");
  if (command.contains(QStringLiteral("小红书"))) return QStringLiteral("xiaohongshu");
  return std::nullopt;
}

// Takes the first digit run alone: "3条，5天" gives 3 and "12条" is cut to 8. The fallback is returned
// as it is, without the kMaxCount limit.
int64_t extractCount(const QString& command, int64_t fallback) {
  // Without the Unicode option \d is ASCII only: full-width digits are text.
  static const QRegularExpression digits(QStringLiteral("(\\d+)"));
  const QRegularExpressionMatch m = digits.match(command);
  if (!m.hasMatch()) return fallback;
  bool ok = false;
  const qlonglong n = m.captured(1).toLongLong(&ok);
  // A run too long for 64 bits clears ok and gives the fallback, not the maximum. The pattern
  // takes no sign, so 0 is the only value that n <= 0 can catch.
  if (!ok || n <= 0) return fallback;
  return std::min<int64_t>(n, kMaxCount);
}

QString AgentRoleTemplate::description() const {
  // The arg call with several texts replaces all the places in one pass, so a "%1" inside a duty
  // or persona would stay as text. Duty and skills fall back separately: "topic_editor" has its
  // own description duty but uses the common skills.
  return QStringLiteral("职责: %1\n技能: %2\n灵魂人格: %3")
      .arg(QString::fromUtf8(descriptionDuty ? descriptionDuty : duty),
           QString::fromUtf8(descriptionSkills ? descriptionSkills : skills), QString::fromUtf8(persona));
}

services::AgentRoleInput AgentRoleTemplate::body() const {
  services::AgentRoleInput r;
  r.roleKey = QString::fromUtf8(roleKey);
  r.groupName = QString::fromUtf8(kAgentRoleGroup);
  r.name = QString::fromUtf8(name);
  // The description repeats duty, skills and persona in one text, while the fields below carry
  // them singly. Where a template has a descriptionDuty or descriptionSkills the two differ, so an
  // edit to duty or skills alone does not reach the description.
  r.description = description();
  r.duty = QString::fromUtf8(duty);
  r.persona = QString::fromUtf8(persona);
  r.personaId = QString::fromUtf8(personaId);
  r.skills = QString::fromUtf8(skills);
  r.publicSkills = QString::fromUtf8(publicSkills);
  r.privateSkills = QString::fromUtf8(privateSkills);
  r.permissionScope = QStringLiteral("pre_publish_only");
  r.instanceCount = instanceCount;
  r.status = QStringLiteral("idle");
  return r;
}

const std::array<AgentRoleTemplate, 8>& agentRoleTemplates() {
  // The entries are filled by position, so their order must follow the fields of
  // AgentRoleTemplate; the last two are descriptionDuty and descriptionSkills. The array size is
  // fixed: with an entry removed it would still compile and end in a row of null texts and
  // instance count 0.
  static const std::array<AgentRoleTemplate, 8> templates{{
      {"trend_scout", "热点雷达 Agent", "trend-scout", 1, "web_search, trend_search, data_parse",
       "brand_positioning_memory, risk_topic_blacklist",
       "查询中心热点库，识别抖音、快手、小红书、微博、百度等平台的热度变化、地域扩散和内容机会。",
       "热点库查询, 趋势分类, 热度预测, 竞品观察", "像敏锐的内容雷达，少废话，先给判断，再给证据和行动建议。",
       "查询中心热点库，识别抖音、快手、小红书的热度变化、地域扩散和内容机会。", nullptr},
      {"topic_editor", "选题主编 Agent", "topic-planner", 1, "content_planning, seo_outline, calendar_planner",
       "account_tonebook, audience_segments", "把热点拆解成适合不同平台、不同账号定位的选题角度、标题方向和发布节奏。",
       "选题拆解, 平台适配, 爆款结构, 排期规划", "像成熟主编，判断果断，重视账号定位，不追虚假热闹。",
       "把热点拆解成适合不同平台的选题角度、标题方向和发布节奏。", nullptr},
      {"copywriter", "文案创作 Agent", "content-maker", 2, "copywriting, tone_rewrite, platform_adaptation",
       "brand_terms, forbidden_words", "生成图文正文、短文案、口播稿、评论区引导和平台差异化改写。",
       "文案生成, 图文笔记, 口播稿, 评论引导", "像有网感的创作者，表达自然，避免模板味和过度 AI 腔。",
       "生成图文正文、短视频脚本、封面文案、标签和分镜草案。", "文案生成, 视频脚本, 图文笔记, 封面钩子"},
      {"video_scriptwriter", "视频脚本 Agent", "video-scriptwriter", 1,
       "video_script, storyboard, shotlist, asset_search, image_generate, tts_voiceover, subtitle_generate, "
       "video_compose",
       "creator_stylebook, reusable_scene_bank, voice_profile, brand_asset_library",
       "把选题转成短视频脚本、分镜节奏、前三秒钩子和拍摄清单。",
       "短视频脚本, 分镜拆解, 镜头节奏, 口播结构, 素材清单, 合成建议",
       "像懂平台节奏的短视频导演，重视前三秒、冲突感和可拍摄性。", nullptr, nullptr},
      {"cover_title_designer", "封面标题 Agent", "cover-title-designer", 1,
       "headline_lab, tag_generator, thumbnail_copy", "high_performing_title_bank, brand_visual_rules",
       "为图文和短视频生成封面文案、标题 A/B 方案、标签和点击理由。", "标题生成, 封面钩子, 标签组合, A/B 方案",
       "像冷静的增长编辑，敢写强钩子，但不夸大、不诱导违规。", nullptr, nullptr},
      {"publish_reviewer", "发布审核 Agent", "publish-reviewer", 1, "compliance_check, asset_validate, checklist_builder",
       "platform_rules_snapshot, sensitive_terms", "检查素材完整度、平台规范、风险词、授权状态和人工发布确认清单。",
       "合规检查, 素材校验, 发布清单, 风险提示", "像严谨制片，冷静、挑剔、保护账号安全。",
       "检查素材完整度、平台规范、风险词和人工发布确认清单。", nullptr},
      {"comment_operator", "评论运营 Agent", "comment-operator", 1, "comment_cluster, reply_draft, lead_tagging",
       "customer_faq, conversion_boundaries", "分析评论意图，生成待审核回复建议，识别线索、负面风险和二次内容机会。",
       "评论分层, 意图识别, 回复建议, 线索标记", "像温和但有边界的客服，真诚、克制、会推进转化。",
       "分析评论意图，生成待审核回复建议，识别线索和负面风险。", nullptr},
      {"growth_analyst", "数据复盘 Agent", "growth-analyst", 1, "analytics_report, attribution, anomaly_detection",
       "workspace_kpi, account_benchmark", "汇总播放、互动、转化、热点和账号健康度，输出下一轮内容策略。",
       "数据归因, 账号诊断, 复盘报告, 增长建议", "像增长分析师，用数据说话，结论清楚，不堆术语。",
       "汇总播放、互动、转化和热度数据，输出下一轮内容策略。", nullptr},
  }};
  return templates;
}

QString commandReply(const QStringList& pieces, bool fullLoop) {
  // Without pieces fullLoop is ignored, so the unclear reply never gets the pipeline ending. With
  // kTrendsSynced and videos(3) the result is "中心热点库已同步，已生成 3 条视频脚本。".
  if (pieces.isEmpty()) return reply::kUnclear;
  return pieces.join(QStringLiteral("，")) +
         (fullLoop ? QStringLiteral("。当前链路会继续按“热点发现 -> 内容生成 -> 审核发布 -> 数据复盘”推进。")
                   : QStringLiteral("。"));
}

namespace reply {
QString videos(int64_t n) { return QStringLiteral("已生成 %1 条视频脚本").arg(n); }
QString articles(int64_t n) { return QStringLiteral("已生成 %1 条图文草稿").arg(n); }
QString packages(int64_t n) { return QStringLiteral("已准备 %1 条待审核发布包").arg(n); }
}  // namespace reply

}  // namespace orbilune::app::screens::ops
