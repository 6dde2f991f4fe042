#pragma once
// The playbooks page's rules that need no widget: the three SOP templates,
// how far the workspace is from a verified SOP (colour, stage label,
// description), which runs the runs card shows, the selection kept over a
// reload, the run dialog's starting values and checks, and a run's card.

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "app/core/json.h"
#include "app/services/saas_service.h"
#include "app/widgets/info_card_list.h"

namespace orbilune::app::screens {

struct PlaybookTemplate {
  std::u16string_view name;
  std::u16string_view scenario;
  std::u16string_view steps;
};

inline constexpr std::array<PlaybookTemplate, 3> kPlaybookTemplates{{
    {u"每日内容生产 SOP", u"每天围绕一个品牌完成选题拆解、内容草稿、封面文案和发布检查。",
     u"1. 复盘当前品牌定位、受众和内容目标。\n"
     u"2. 产出 3 个当天可执行选题，并说明优先级。\n"
     u"3. 选择最高优先级选题，生成正文结构、开头钩子、正文和结尾引导。\n"
     u"4. 生成封面标题、标签和发布前检查清单。\n"
     u"5. 输出下一步需要人工确认的事项。"},
    {u"线索跟进 SOP", u"把评论、私信或咨询线索转成可跟进的成交动作。",
     u"1. 识别线索来源、意向等级、核心诉求和成交阶段。\n"
     u"2. 补齐联系方式/上下文、报价或产品信息。\n"
     u"3. 生成一条自然、不冒犯的跟进回复。\n"
     u"4. 给出下一次跟进时间和跟进目标。\n"
     u"5. 判断是否需要升级为成交机会或标记流失。"},
    {u"客户交付复盘 SOP", u"每周或每月向客户解释内容、线索、导出证据和下一步动作。",
     u"1. 汇总品牌、内容计划、内容资产和线索数量。\n"
     u"2. 检查 Connector 本地导出、索引和最近文件质量。\n"
     u"3. 梳理本周期已完成交付、未完成风险和客户可见成果。\n"
     u"4. 输出续费或加购时可使用的价值表达。\n"
     u"5. 给出下周期优先推进的 3 个动作。"},
}};

// What the model is asked for when the execution input is left blank.
inline constexpr std::u16string_view kDefaultExecutionInput = u"请按 SOP 直接产出本轮运营动作。";
// The run statuses the dialog offers, in order.
inline constexpr std::array<std::u16string_view, 3> kPlaybookRunStatuses{u"completed", u"in_progress", u"paused"};

inline QString textOf(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// What the run dialog returns; the texts trimmed.
struct ManualPlaybookRunDraft {
  QString operatorName;
  QString status;
  QString input;
  QString output;
  QString review;
  ManualPlaybookRunDraft trimmed() const;
  bool operator==(const ManualPlaybookRunDraft&) const = default;
};

enum class RunDialogMode { record, edit };

struct PlaybookDeliveryLogic {
  static bool anyCompleted(const std::vector<services::PlaybookRunItem>& runs);
  // At most five: the newest of all runs, or of the selected playbook's.
  static std::vector<services::PlaybookRunItem> selectedRuns(const std::vector<services::PlaybookRunItem>& runs,
                                                             const std::optional<QString>& selectedId);
  static QColor color(bool hasPlaybooks, bool anyCompleted);
  static QString stageLabel(bool hasPlaybooks, bool hasRuns, bool anyCompleted);
  static QString description(int contentAssets, int leads, bool hasPlaybooks, bool anyCompleted);
  // A count of the dashboard reply: missing or not a number gives 0, a
  // fraction is cut toward zero.
  static int dashboardCount(const core::Json& dashboard, const char* key);
  // After a load: the first playbook when none was selected, else the same
  // id again, or none when it is gone.
  static std::optional<QString> restoreSelection(const std::optional<QString>& previous,
                                                 const std::vector<services::PlaybookItem>& playbooks);
  static const services::PlaybookItem* find(const std::vector<services::PlaybookItem>& playbooks, const QString& id);

  // The editor's check: the first missing of name and steps, trimmed.
  static std::optional<QString> validatePlaybook(const QString& name, const QString& steps);

  static ManualPlaybookRunDraft initialRunDraft(const services::PlaybookItem& playbook,
                                                const std::optional<services::PlaybookRunItem>& run);
  // Operator, input, output in that order, trimmed. An edit sends only
  // output, status and review (a run's operator and input never change),
  // so there only the output is checked.
  static std::optional<QString> validateRunDraft(const ManualPlaybookRunDraft& draft, RunDialogMode mode);

  // A run on the runs card: its status, operator, input and output.
  static widgets::InfoCardData runCard(const services::PlaybookRunItem& run, bool withExport);

  // The export service's texts in the page's wording.
  static QString exportSuccessText(const QString& serviceText);
  static QString exportFailureText(const QString& serviceText);
};

}  // namespace orbilune::app::screens
