#pragma once
// The task steps the chat page shows beside the conversation, read from the
// coordinator's and the collaboration run's progress texts (fixed marker
// words: the plan with its step count, 【task】 names, start, completion,
// failure, acceptance). There is no task model behind them: the list is
// what the texts have said so far.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "app/core/state_notifier.h"

namespace orbilune::app::screens::chat {

struct ChatState;

struct TaskStep {
  QString title;   // "步骤 N", or "空闲" for the idle step
  QString status;  // "pending", "running", "done", "error"
  std::optional<QString> detail;

  bool operator==(const TaskStep&) const = default;
};

// The list before any plan: one idle step.
QList<TaskStep> idleSteps();

// The steps after one chat text. A plan's count above kMaxPlannedSteps (or
// one too long to read) counts as no count, so any room text cannot make
// the page build millions of rows.
inline constexpr int kMaxPlannedSteps = 100;
QList<TaskStep> parseCollabEventForSteps(QList<TaskStep> steps, const QString& text);

class TaskStepsNotifier : public core::StateNotifier<QList<TaskStep>> {
  Q_OBJECT
 public:
  explicit TaskStepsNotifier(QObject* parent = nullptr);

  // Replaces the step at index; nothing for an index outside the list.
  void updateStep(int index, const TaskStep& step);
  void setSteps(QList<TaskStep> steps);
  // Parses, in list order, each message of the conversation not parsed
  // before, once; an emptied conversation starts the count again.
  void follow(const ChatState& chat);

 private:
  QSet<QString> parsed_;
};

}  // namespace orbilune::app::screens::chat
