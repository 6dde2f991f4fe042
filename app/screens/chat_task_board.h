#pragma once
// What the chat page's task board shows of the steps and the members: the
// counts, the steps in progress, each member's task, the looks of a step
// and of a member status, and the widths at which the board changes form.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include "app/screens/project_chat_state.h"
#include "app/screens/task_steps.h"

namespace orbilune::app::screens::chat {

// Whether the steps are more than the idle step alone.
bool hasTasks(const QList<TaskStep>& steps);

struct StepCounts {
  int running = 0;
  int pending = 0;  // 0 while there are no tasks
  int done = 0;
  int blocked = 0;
  bool operator==(const StepCounts&) const = default;
};
StepCounts stepCounts(const QList<TaskStep>& steps);

// The running and failed steps; without those, the first three.
QList<TaskStep> activeTaskList(const QList<TaskStep>& steps);

// The task every member row shows: "待分配" without tasks, else the first
// running step's title, else the first pending one's, else "等待新任务".
QString taskNameForAgent(const QList<TaskStep>& steps);

struct StepAppearance {
  QColor color;
  QString icon;
  QString label;
  double bar = 0;
};
StepAppearance stepAppearance(const QString& status);

struct MemberAppearance {
  QColor color;
  QString label;
};
MemberAppearance memberAppearance(AgentStatus status);

// "03-07 09:05" in local time.
QString shortDate(const QDateTime& time);

struct MetricsLayout {
  int perRow = 6;
  double ratio = 1.65;  // width to height
};
// Six in a row from 900 px, else three.
MetricsLayout metricsPerRow(int width);
// The two sections side by side (7:5) from 920 px.
bool sectionsSideBySide(int width);

}  // namespace orbilune::app::screens::chat
