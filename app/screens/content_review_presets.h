/*
 * Holds compile-time tables in which each row pairs a label with the text that goes into the
 * field. Some values are short codes that other code may compare, others are whole sentences meant
 * to be edited further. The array sizes are written by hand: a row too many does not compile, but
 * a size larger than the rows silently adds blank entries at the end.
 */
#pragma once
// The preset tables of the content asset, generation, review item and AI
// review dialogs; each chip writes its value into the field above it.

#include <array>

#include "app/widgets/dialog_fields.h"

namespace orbilune::app::screens {

using widgets::PresetOption;

inline constexpr std::array<PresetOption, 4> kCoverPresets{{
    {u"痛点型", u"别再踩这个坑了", ""},
    {u"结果型", u"我用这套方法跑通了", ""},
    {u"对比型", u"普通做法 vs 高效做法", ""},
    {u"清单型", u"新手必看 5 个关键点", ""},
}};

// Each value is a whole tag list, separated by ASCII commas without blanks. The dashboard's
// archive update writes tags as "#a #b" instead, so a reader of tags cannot count on commas.
inline constexpr std::array<PresetOption, 4> kTagPresets{{
    {u"自媒体", u"自媒体,内容运营,短视频,增长", ""},
    {u"知识服务", u"知识服务,个人IP,方法论,案例", ""},
    {u"本地生活", u"本地生活,探店,服务体验,避坑", ""},
    {u"产品种草", u"产品测评,使用体验,种草,转化", ""},
}};

// Suggestions only: validateAssetDraft() does not look at the status, so other text passes it too.
inline constexpr std::array<PresetOption, 4> kAssetStatusPresets{{
    {u"草稿", u"draft", ""},
    {u"待审核", u"pending_review", ""},
    {u"需修改", u"changes_requested", ""},
    {u"可发布", u"approved", ""},
}};

// The line breaks are part of the value, so the field has to accept several lines.
inline constexpr std::array<PresetOption, 3> kOutlinePresets{{
    {u"短视频结构", u"1. 前 3 秒钩子\n2. 用户痛点\n3. 解决步骤\n4. 案例或证据\n5. 行动引导", ""},
    {u"图文结构", u"1. 标题承诺\n2. 场景问题\n3. 方法清单\n4. 真实案例\n5. 评论区互动问题", ""},
    {u"审核结构", u"1. 核心结论\n2. 风险点\n3. 修改建议\n4. 发布条件\n5. 需要老板确认的信息", ""},
}};

// Also the review item editor's "退回原因" table.
inline constexpr std::array<PresetOption, 4> kReviewNotePresets{{
    {u"可发布", u"内容结构完整，品牌口径清晰，暂未发现明显平台风险。", ""},
    {u"需改口径", u"需要修改：表达略夸张，请收敛承诺，并补充事实依据。", ""},
    {u"需补素材", u"需要修改：素材来源或使用授权不明确，请补齐来源记录。", ""},
    {u"需重写钩子", u"需要修改：开头吸引力不足，请强化前三秒钩子和冲突点。", ""},
}};

// "post" is also the content type a new plan starts with.
inline constexpr std::array<PresetOption, 4> kGenerateKindPresets{{
    {u"图文", u"post", ""},
    {u"短视频脚本", u"short_video", ""},
    {u"小红书笔记", u"xiaohongshu_note", ""},
    {u"评论回复", u"comment_reply", ""},
}};

inline constexpr std::array<PresetOption, 4> kGenerateDirectionPresets{{
    {u"高转化", u"围绕用户真实痛点生成高转化内容，包含钩子、正文、封面文案和标签。", ""},
    {u"热点借势", u"结合当前热点生成一条不过度蹭热点、符合品牌口径的内容。", ""},
    {u"案例复盘", u"基于客户案例生成内容，突出问题、过程、结果和可复用方法。", ""},
    {u"发布审核", u"生成发布前审核包，包含风险点、修改建议和可发布结论。", ""},
}};

inline constexpr std::array<PresetOption, 4> kLeadChannelPresets{{
    {u"小红书", u"xiaohongshu", ""},
    {u"抖音", u"douyin", ""},
    {u"快手", u"kuaishou", ""},
    {u"视频号", u"video_account", ""},
}};

inline constexpr std::array<PresetOption, 4> kLeadLevelPresets{{
    {u"低风险", u"low", ""},
    {u"中风险", u"medium", ""},
    {u"高风险", u"high", ""},
    {u"老板确认", u"owner_confirm", ""},
}};

// The value "new" has a meaning beyond this table: the dashboard's archive update turns it into
// "contacted" and passes other statuses on unchanged.
inline constexpr std::array<PresetOption, 4> kLeadStatusPresets{{
    {u"待审核", u"new", ""},
    {u"已复核", u"contacted", ""},
    {u"需修改", u"needs_revision", ""},
    {u"已发布", u"published", ""},
}};

// The stage has its own "new", tested separately from the status by the same archive update;
// renaming the code here has to be matched there.
inline constexpr std::array<PresetOption, 4> kLeadStagePresets{{
    {u"初审", u"new", ""},
    {u"复核", u"reviewing", ""},
    {u"待确认", u"owner_confirm", ""},
    {u"可发布", u"ready", ""},
}};

inline constexpr std::array<PresetOption, 3> kLeadContextPresets{{
    {u"发布前审核", u"发布前审核：确认平台、发布时间、内容来源、目标人群和发布边界。", ""},
    {u"视频审核", u"视频审核：确认脚本、分镜、素材授权、字幕、配音和合成规格。", ""},
    {u"图文审核", u"图文审核：确认标题、封面文案、正文、标签和评论区引导。", ""},
}};

// Each text opens with the verdict, followed by the grounds or the next thing to do.
inline constexpr std::array<PresetOption, 4> kLeadNotesPresets{{
    {u"可发布", u"审核结论：可发布。内容完整，口径清晰，未发现阻断风险。", ""},
    {u"需改事实", u"审核结论：需修改。事实依据不足，请补充来源或删除绝对化表达。", ""},
    {u"需改品牌", u"审核结论：需修改。品牌口径不够一致，请调整为当前账号表达方式。", ""},
    {u"需老板确认", u"审核结论：待老板确认。涉及价格、承诺、合作边界或敏感表达。", ""},
}};

// Phrased as instructions, whereas the note tables above hold finished conclusions.
inline constexpr std::array<PresetOption, 4> kReplyGoalPresets{{
    {u"发布风险", u"检查这条内容是否存在平台规则、事实准确性、品牌口径或素材授权风险。", ""},
    {u"修改建议", u"基于发布目标输出具体修改建议，优先保留原内容风格。", ""},
    {u"可发布结论", u"给出是否可发布的明确结论，并列出需要人工确认的信息。", ""},
    {u"转化优化", u"在不夸大承诺的前提下，优化标题、开头、行动引导和评论区话术。", ""},
}};

}  // namespace orbilune::app::screens
