/*
 * Stateless rules that turn playbooks, runs and dashboard numbers into what a page shows, and
 * check what the user typed. Whether there are playbooks, runs and a completed run decides the
 * colour, stage label and description. The two validators return the message to show, or nullopt
 * when the input passes, so a result with a value means refusal.
 */
#include "app/screens/playbook_logic.h"

#include <algorithm>
#include <cmath>

#include "app/core/app_theme.h"

namespace orbilune::app::screens {

using services::PlaybookItem;
using services::PlaybookRunItem;

namespace {
const QString kCompleted = QStringLiteral("completed");
const QString kExportedTo = QStringLiteral("已导出到: ");
const QString kExportFailed = QStringLiteral("导出失败：");

// Changes the first occurrence only, so the same words later in the text, for example inside a
// file path, survive. A text without them comes back unchanged.
QString replaceFirst(QString text, const QString& from, const QString& to) {
  const qsizetype at = text.indexOf(from);
  if (at >= 0) text.replace(at, from.size(), to);
  return text;
}
}  // namespace

ManualPlaybookRunDraft ManualPlaybookRunDraft::trimmed() const {
  return {operatorName.trimmed(), status, input.trimmed(), output.trimmed(), review.trimmed()};
}

bool PlaybookDeliveryLogic::anyCompleted(const std::vector<PlaybookRunItem>& runs) {
  return std::any_of(runs.begin(), runs.end(), [](const PlaybookRunItem& r) { return r.status == kCompleted; });
}

std::vector<PlaybookRunItem> PlaybookDeliveryLogic::selectedRuns(const std::vector<PlaybookRunItem>& runs,
                                                                 const std::optional<QString>& selectedId) {
  // Takes matches from the front and keeps their order, so "newest" holds only if the caller
  // passes runs newest first. The cap counts matches, not runs looked at: with matches at
  // positions 0, 2, 4, 6, 8 and 10, the first five are returned.
  std::vector<PlaybookRunItem> shown;
  for (const PlaybookRunItem& run : runs) {
    if (shown.size() == 5) break;
    if (!selectedId || run.playbookId == *selectedId) shown.push_back(run);
  }
  return shown;
}

QColor PlaybookDeliveryLogic::color(bool hasPlaybooks, bool anyCompleted) {
  if (anyCompleted) return core::AppColors::readyGreen;
  return hasPlaybooks ? core::AppColors::warningAmber : core::AppColors::accentViolet;
}

// The order of the tests decides: no playbooks outweighs everything, then a completed run
// outweighs a mere run. With playbooks and one paused run the label asks for a review of the
// result.
QString PlaybookDeliveryLogic::stageLabel(bool hasPlaybooks, bool hasRuns, bool anyCompleted) {
  if (!hasPlaybooks) return QStringLiteral("等待首个运营 SOP");
  if (anyCompleted) return QStringLiteral("运营 SOP 已完成执行验证");
  if (hasRuns) return QStringLiteral("SOP 已有执行记录，待复核结果");
  return QStringLiteral("SOP 已创建，待执行一次验证");
}

QString PlaybookDeliveryLogic::description(int contentAssets, int leads, bool hasPlaybooks, bool anyCompleted) {
  QString text = QStringLiteral("当前工作区已有 %1 条内容资产、%2 条线索。").arg(contentAssets).arg(leads);
  if (!hasPlaybooks) return text + QStringLiteral("先用模板创建一个内容生产、线索跟进或客户交付复盘 SOP，再执行一次形成可复盘记录。");
  if (anyCompleted) return text + QStringLiteral("SOP 已经完成执行验证，下一步优先去交付报告页整理正式交付材料。");
  return text + QStringLiteral("请选择一个 SOP 执行一次，把输入、输出和状态沉淀为运营证据。");
}

int PlaybookDeliveryLogic::dashboardCount(const core::Json& dashboard, const char* key) {
  // A reply that is null or an array has no keys to look up and counts as 0.
  if (!dashboard.is_object()) return 0;
  const auto it = dashboard.find(key);
  if (it == dashboard.end() || !it->is_number()) return 0;
  if (it->is_number_integer()) return static_cast<int>(it->get<int64_t>());
  // 12.9 gives 12 and -0.5 gives 0. An infinite value or 3e9 gives 0, because casting a double
  // outside int's range is undefined; the 2e9 limit lies just inside that range.
  const double value = std::trunc(it->get<double>());
  return std::isfinite(value) && std::abs(value) < 2e9 ? static_cast<int>(value) : 0;
}

std::optional<QString> PlaybookDeliveryLogic::restoreSelection(const std::optional<QString>& previous,
                                                               const std::vector<PlaybookItem>& playbooks) {
  if (!previous) return playbooks.empty() ? std::nullopt : std::optional<QString>(playbooks.front().id);
  if (find(playbooks, *previous)) return previous;
  // A vanished selection is not swapped for another playbook at once. The next load then starts
  // with no selection and picks the first one.
  return std::nullopt;
}

// The result points into the vector passed in, so it is valid only as long as that vector is
// neither changed nor destroyed. With duplicate ids the first match wins.
const PlaybookItem* PlaybookDeliveryLogic::find(const std::vector<PlaybookItem>& playbooks, const QString& id) {
  for (const PlaybookItem& p : playbooks) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

// Text made only of spaces counts as missing. The scenario is not checked and may stay blank.
std::optional<QString> PlaybookDeliveryLogic::validatePlaybook(const QString& name, const QString& steps) {
  if (name.trimmed().isEmpty()) return QStringLiteral("请先填写 SOP 名称");
  if (steps.trimmed().isEmpty()) return QStringLiteral("请先填写执行步骤");
  return std::nullopt;
}

ManualPlaybookRunDraft PlaybookDeliveryLogic::initialRunDraft(const PlaybookItem& playbook,
                                                              const std::optional<PlaybookRunItem>& run) {
  ManualPlaybookRunDraft d;
  // Each field falls back on its own: a run with status "paused" and no operator starts as
  // "paused" with "founder". Output and review are taken over even when empty, so a missing result
  // stays visible as a blank field.
  d.status = run && !run->status.isEmpty() ? run->status : kCompleted;
  d.operatorName = run && !run->operatorName.isEmpty() ? run->operatorName : QStringLiteral("founder");
  d.input = run && !run->input.isEmpty() ? run->input
                                         : QStringLiteral("围绕 SOP《%1》执行本轮客户交付动作。").arg(playbook.name);
  if (run) {
    d.output = run->output;
    d.review = run->review;
  }
  return d;
}

std::optional<QString> PlaybookDeliveryLogic::validateRunDraft(const ManualPlaybookRunDraft& draft,
                                                               RunDialogMode mode) {
  // Only this local copy is trimmed; the caller's draft keeps its spaces, which is why recordRun
  // and editRun trim again before sending.
  const ManualPlaybookRunDraft d = draft.trimmed();
  if (mode == RunDialogMode::record) {
    if (d.operatorName.isEmpty()) return QStringLiteral("请先填写执行人");
    if (d.input.isEmpty()) return QStringLiteral("请先填写本次输入");
  }
  if (d.output.isEmpty()) return QStringLiteral("请先填写执行产出");
  return std::nullopt;
}

// Empty fields get a fixed text on the card while the run itself stays unchanged. Only the exact
// status "completed" is green; any other, such as "in_progress", is amber.
widgets::InfoCardData PlaybookDeliveryLogic::runCard(const PlaybookRunItem& run, bool withExport) {
  QStringList actions{QStringLiteral("编辑")};
  if (withExport) actions << QStringLiteral("导出");
  return {.title = run.status,
          .badge = run.operatorName.isEmpty() ? QStringLiteral("founder") : run.operatorName,
          .lines = {QStringLiteral("输入：") + (run.input.isEmpty() ? QStringLiteral("未填写") : run.input),
                    QStringLiteral("输出：") + (run.output.isEmpty() ? QStringLiteral("暂无输出") : run.output)},
          .color = run.status == kCompleted ? core::AppColors::readyGreen : core::AppColors::warningAmber,
          .actions = actions};
}

QString PlaybookDeliveryLogic::exportSuccessText(const QString& serviceText) {
  // The replaced part includes the colon and space, so "已导出到: /tmp/a" becomes "SOP 执行记录已导出到
  // /tmp/a".
  return replaceFirst(serviceText, kExportedTo, QStringLiteral("SOP 执行记录已导出到 "));
}

QString PlaybookDeliveryLogic::exportFailureText(const QString& serviceText) {
  return replaceFirst(serviceText, kExportFailed, QStringLiteral("导出执行记录失败："));
}

}  // namespace orbilune::app::screens
