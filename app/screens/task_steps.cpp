/*
 * Turns progress texts into a list of steps by looking for fixed marker words. follow feeds each
 * new message to parseCollabEventForSteps, which takes the list so far and returns the next one,
 * and then stores the result as the notifier's state. The texts carry no step number, so an event
 * applies to the first step with a fitting status, which makes the order of the messages matter.
 */
#include "app/screens/task_steps.h"

#include <QRegularExpression>

#include "app/screens/project_chat_state.h"

namespace orbilune::app::screens::chat {

namespace {

const QString kPending = QStringLiteral("pending");
const QString kRunning = QStringLiteral("running");
const QString kDone = QStringLiteral("done");
const QString kError = QStringLiteral("error");

QString stepTitle(int index) { return QStringLiteral("步骤 %1").arg(index + 1); }

int firstWith(const QList<TaskStep>& steps, const QString& status) {
  for (int i = 0; i < steps.size(); ++i) {
    if (steps[i].status == status) return i;
  }
  return -1;
}

// The text between the first 【】 pair, if any. \d and \w stay ASCII: no
// Unicode property option.
std::optional<QString> bracketed(const QString& text) {
  // The lazy match stops at the first closing bracket: 【a】 and 【b】 gives a. An empty pair alone
  // gives no match.
  static const QRegularExpression re(QStringLiteral("【(.+?)】"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1);
}

std::optional<int> plannedCount(const QString& text) {
  static const QRegularExpression re(QStringLiteral("拆解为 (\\d+) 个步骤"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  bool ok = false;
  const int n = m.captured(1).toInt(&ok);
  // toInt fails on a number too long for an int; 0 and 101 are refused here too, while 100 passes.
  if (!ok || n <= 0 || n > kMaxPlannedSteps) return std::nullopt;
  return n;
}

}  // namespace

QList<TaskStep> idleSteps() { return {TaskStep{QStringLiteral("空闲"), kPending, std::nullopt}}; }

// The checks are not exclusive: each works on the list the previous one left, so a text with both
// start and completion markers can start a step and finish it in one call.
QList<TaskStep> parseCollabEventForSteps(QList<TaskStep> steps, const QString& text) {
  if (text.contains(QStringLiteral("任务已拆解"))) {
    if (const std::optional<int> n = plannedCount(text)) {
      steps.clear();
      for (int i = 0; i < *n; ++i) steps.push_back(TaskStep{stepTitle(i), kPending, QStringLiteral("待执行")});
    }
    if (const auto name = bracketed(text); name && !steps.isEmpty()) steps[0] = TaskStep{stepTitle(0), kPending, *name};
  }
  if (text.contains(QStringLiteral("分配给"))) {
    static const QRegularExpression at(QStringLiteral("@(\\w+)"));
    if (const auto name = bracketed(text)) {
      if (const int k = firstWith(steps, kPending); k >= 0) {
        QString detail = *name;
        // With 【x】 and @bob the detail becomes "x (bob)". A name that starts with a non-ASCII
        // character does not match, and the detail stays "x".
        if (const QRegularExpressionMatch who = at.match(text); who.hasMatch()) {
          detail += QStringLiteral(" (") + who.captured(1) + QStringLiteral(")");
        }
        steps[k] = TaskStep{stepTitle(k), kRunning, detail};
      }
    }
  }
  if (text.contains(QStringLiteral("开始执行"))) {
    if (const int k = firstWith(steps, kPending); k >= 0) {
      steps[k] = TaskStep{stepTitle(k), kRunning, bracketed(text).value_or(QStringLiteral("执行中"))};
    }
  }
  if (text.contains(QStringLiteral("完成")) && text.contains(QStringLiteral("✅"))) {
    if (const int k = firstWith(steps, kRunning); k >= 0) {
      const qsizetype done = std::count_if(steps.begin(), steps.end(), [](const TaskStep& s) { return s.status == kDone; });
      // The step being finished still counts as running, hence the + 1: with one of four done, (1
      // + 1) * 100 / 4 gives 50. Finding k proves the list is not empty, so the division is valid.
      const qsizetype percent = (done + 1) * 100 / steps.size();
      steps[k] = TaskStep{steps[k].title, kDone,
                          steps[k].detail.value_or(QString()) + QStringLiteral(" (%1%)").arg(percent)};
    }
  }
  if (text.contains(QStringLiteral("失败")) || text.contains(QStringLiteral("❌"))) {
    if (const int k = firstWith(steps, kRunning); k >= 0) {
      steps[k] = TaskStep{steps[k].title, kError, QStringLiteral("执行失败")};
    }
  }
  if (text.contains(QStringLiteral("验收通过"))) {
    if (const int k = firstWith(steps, kRunning); k >= 0) {
      steps[k] = TaskStep{steps[k].title, kDone, steps[k].detail.value_or(QString()) + QStringLiteral(" (验收通过)")};
    }
  }
  return steps;
}

TaskStepsNotifier::TaskStepsNotifier(QObject* parent) : core::StateNotifier<QList<TaskStep>>(idleSteps(), parent) {}

void TaskStepsNotifier::updateStep(int index, const TaskStep& step) {
  if (index < 0 || index >= state().size()) return;
  QList<TaskStep> next = state();
  next[index] = step;
  setState(std::move(next));
}

void TaskStepsNotifier::setSteps(QList<TaskStep> steps) { setState(std::move(steps)); }

void TaskStepsNotifier::follow(const ChatState& chat) {
  if (chat.messages.isEmpty()) {
    // Only the ids are forgotten; the steps themselves stay.
    parsed_.clear();
    return;
  }
  QList<TaskStep> steps = state();
  for (const ChatMessage& m : chat.messages) {
    if (parsed_.contains(m.message.id)) continue;
    parsed_.insert(m.message.id);
    steps = parseCollabEventForSteps(std::move(steps), m.message.content);
  }
  // Stored once after the loop, so a batch of messages is one state change.
  setState(std::move(steps));
}

}  // namespace orbilune::app::screens::chat
