/*
 * Constant tables of label, value and icon name, which the editors can show without building
 * anything at run time. Platform, content type, source and status rows hold short codes as values,
 * while positioning, audience and goal rows hold whole sentences. The tables are inline constexpr,
 * so including the header in several sources still gives one object for each.
 */
#pragma once
// The preset tables of the workbench editors: each chip writes its value
// into the field it sits under. The platform table serves both the brand
// and the content plan editor.

#include <array>

#include "app/widgets/dialog_fields.h"

namespace orbilune::app::screens {

using widgets::PresetOption;

// The count is part of the type: a sixth row without raising the 5 does not compile, while a
// removed row would leave a value-initialized entry at the end.
inline constexpr std::array<PresetOption, 5> kPlatformPresets{{
    {u"小红书", u"xiaohongshu", "local_florist"},
    {u"抖音", u"douyin", "music_note"},
    {u"快手", u"kuaishou", "flash_on"},
    {u"视频号", u"video_account", "play_circle_outline"},
    {u"B 站", u"bilibili", "ondemand_video"},
}};

// The value is a finished sentence, so choosing 个人 IP yields the long text and not the label.
inline constexpr std::array<PresetOption, 4> kPositioningPresets{{
    {u"个人 IP", u"面向垂直人群的个人 IP，输出可信经验、真实案例和可执行方法。", "person_pin"},
    {u"知识服务", u"围绕一个明确问题提供知识服务，用体系化内容建立专业信任。", "school"},
    {u"本地生活", u"聚焦本地场景、真实体验和到店转化，强调可验证、可行动。", "storefront"},
    {u"产品种草", u"以用户痛点、使用场景和对比证据推动产品认知与转化。", "local_mall"},
}};

inline constexpr std::array<PresetOption, 4> kAudiencePresets{{
    {u"新手用户", u"刚开始了解该领域、需要清晰步骤和避坑建议的新手用户。", ""},
    {u"进阶用户", u"已经有基础经验、希望提升效率和结果质量的进阶用户。", ""},
    {u"高意向客户", u"已经产生购买或咨询意向，需要案例、价格、流程和信任证据的人群。", ""},
    {u"本地客户", u"关注位置、服务体验、交付保障和真实评价的本地潜在客户。", ""},
}};

inline constexpr std::array<PresetOption, 4> kContentTypePresets{{
    {u"图文", u"post", "article"},
    {u"短视频", u"short_video", "movie"},
    {u"直播切片", u"live_clip", "live_tv"},
    {u"评论回复", u"comment_reply", "forum"},
}};

inline constexpr std::array<PresetOption, 4> kSourcePresets{{
    {u"手动录入", u"manual", ""},
    {u"热点生成", u"trend", ""},
    {u"客户案例", u"case", ""},
    {u"复盘提炼", u"review", ""},
}};

// The code is separate from the label, so 待生产 can be reworded while "planned" stays the same.
inline constexpr std::array<PresetOption, 4> kPlanStatusPresets{{
    {u"选题池", u"idea", ""},
    {u"待生产", u"planned", ""},
    {u"生产中", u"in_progress", ""},
    {u"待审核", u"pending_review", ""},
}};

inline constexpr std::array<PresetOption, 4> kGoalPresets{{
    {u"建立信任", u"解释用户痛点，给出真实案例和清晰步骤，让用户愿意继续了解。", ""},
    {u"引导咨询", u"围绕高意向问题组织内容，结尾引导用户私信咨询或领取方案。", ""},
    {u"热点借势", u"结合当前热点表达品牌观点，避免夸大和蹭热点过度。", ""},
    {u"成交转化", u"突出适用人群、交付结果、服务流程和行动入口。", ""},
}};

}  // namespace orbilune::app::screens
