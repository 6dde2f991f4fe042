/*
 * Pure functions that turn step and member data into the numbers, texts, colours and layout
 * choices a task board draws. They keep no state, so equal input gives equal output, save that
 * shortDate follows the machine's time zone. hasTasks is the shared gate: stepCounts and
 * taskNameForAgent both ask it before they trust a pending step.
 */
#include "app/screens/chat_task_board.h"

#include "app/core/app_theme.h"

namespace orbilune::app::screens::chat {

namespace {
using core::AppColors;
const QColor kGrey = AppColors::secondaryText;
}  // namespace

bool hasTasks(const QList<TaskStep>& steps) {
  // A second step makes this true even when one is titled "空闲".
  return !steps.isEmpty() && !(steps.size() == 1 && steps[0].title == QStringLiteral("空闲"));
}

StepCounts stepCounts(const QList<TaskStep>& steps) {
  StepCounts c;
  const bool tasks = hasTasks(steps);
  for (const TaskStep& s : steps) {
    if (s.status == QStringLiteral("running")) ++c.running;
    // A lone "空闲" step marked pending counts 0 here, not 1.
    if (s.status == QStringLiteral("pending") && tasks) ++c.pending;
    if (s.status == QStringLiteral("done")) ++c.done;
    if (s.status == QStringLiteral("error")) ++c.blocked;
  }
  return c;
}

QList<TaskStep> activeTaskList(const QList<TaskStep>& steps) {
  QList<TaskStep> active;
  for (const TaskStep& s : steps) {
    if (s.status == QStringLiteral("running") || s.status == QStringLiteral("error")) active << s;
  }
  // mid clamps, so two steps give two. Done, done, pending, pending yields the first three,
  // finished ones included.
  return active.isEmpty() ? steps.mid(0, 3) : active;
}

QString taskNameForAgent(const QList<TaskStep>& steps) {
  if (!hasTasks(steps)) return QStringLiteral("待分配");
  // Status is the outer loop, so a running step late in the list beats an earlier pending one.
  for (const char* status : {"running", "pending"}) {
    for (const TaskStep& s : steps) {
      if (s.status == QLatin1String(status)) return s.title;
    }
  }
  return QStringLiteral("等待新任务");
}

StepAppearance stepAppearance(const QString& status) {
  if (status == QStringLiteral("done")) return {AppColors::readyGreen, QStringLiteral("check_circle_outline"), QStringLiteral("已完成"), 1.0};
  if (status == QStringLiteral("running")) return {AppColors::warningAmber, QStringLiteral("play_circle_outline"), QStringLiteral("进行中"), 0.58};
  if (status == QStringLiteral("error")) return {AppColors::errorRed, QStringLiteral("error_outline"), QStringLiteral("阻塞"), 0.32};
  // Any unknown status also lands here.
  return {kGrey, QStringLiteral("radio_button_unchecked"), QStringLiteral("待处理"), 0.08};
}

MemberAppearance memberAppearance(AgentStatus status) {
  switch (status) {
    case AgentStatus::online: return {AppColors::readyGreen, QStringLiteral("空闲")};
    case AgentStatus::busy: return {AppColors::warningAmber, QStringLiteral("执行中")};
    case AgentStatus::offline: break;
  }
  return {kGrey, QStringLiteral("离线")};
}

QString shortDate(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("MM-dd HH:mm")); }

MetricsLayout metricsPerRow(int width) { return width >= 900 ? MetricsLayout{6, 1.65} : MetricsLayout{3, 2.4}; }

bool sectionsSideBySide(int width) { return width >= 920; }

}  // namespace orbilune::app::screens::chat
