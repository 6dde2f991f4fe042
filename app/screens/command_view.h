#pragma once
// The console's command view below its hero: the command deck (pipeline
// counters, the four mission steps and the operations chat workspace with
// its three preset commands) and the task centre (lanes of the publish
// queue, the share done, the next jobs and the newest jobs with their
// review actions). The panels hold no data of their own: the console hands
// them its state on every redraw and they call back into it.

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/core/json.h"
#include "app/screens/ops_chat_store.h"

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace orbilune::app::screens::command {

// The status colour of a job's row, and the colours of its two tags.
QColor statusColor(const QString& reviewStatus, const QString& publishStatus);
QColor reviewTagColor(const QString& reviewStatus);
QColor publishTagColor(const QString& publishStatus);

// The three preset commands, sent as they stand.
struct PresetCommand {
  QString title;
  QString subtitle;
  QString command;
};
const std::vector<PresetCommand>& presetCommands();

// A thin bar that grows from 0 to its value when first shown.
class AnimatedBar : public QWidget {
 public:
  AnimatedBar(double value, QColor colour, int durationMs, QWidget* parent = nullptr);
  double value() const { return value_; }
  QVariantAnimation* animation() const { return animation_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  double value_;
  double shown_ = 0;
  QColor colour_;
  QVariantAnimation* animation_;
  bool started_ = false;
};

struct TaskCenterInputs {
  core::Json summary = core::Json::object();
  std::vector<core::Json> jobs;
  bool sourceConfigured = false;
  bool autoChain = true;
  bool busy = false;
  std::function<void(const core::Json&)> onPrepare, onApprove, onCopy;
};

class TaskCenterPanel : public QFrame {
 public:
  explicit TaskCenterPanel(QWidget* parent = nullptr);
  // Builds the panel anew when the jobs, the figures or the switches
  // changed; a change of busy only enables or disables the row buttons.
  void setInputs(TaskCenterInputs inputs);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  TaskCenterInputs inputs_;
  bool built_ = false;
  QVBoxLayout* box_;
  QWidget* body_ = nullptr;
  std::vector<QWidget*> busyButtons_;
};

struct DeckInputs {
  QList<OpsChatMessage> messages;
  QList<OpsChatSession> sessions;
  QString activeSessionId;
  core::Json summary = core::Json::object();
  std::vector<core::Json> jobs;
  bool busy = false;
  std::function<void(const QString&)> onCommand;
  std::function<void(const QString&)> onSelectSession;
};

class ChatTimeline;
class ChatSessionRail;
class PresetActionBar;

// The session rail beside (or, narrower than 560, above) the open session.
class ChatWorkspace : public QFrame {
 public:
  static constexpr int kWideWidth = 560;
  static constexpr int kWideHeight = 560;
  static constexpr int kNarrowHeight = 650;
  static constexpr int kRailWidth = 196;
  static constexpr int kRailHeight = 106;

  explicit ChatWorkspace(QWidget* parent = nullptr);
  void setInputs(const DeckInputs& inputs);
  bool horizontalRail() const { return horizontal_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place(bool horizontal);
  DeckInputs inputs_;
  bool horizontal_ = false;
  QBoxLayout* box_;
  ChatSessionRail* rail_;
  QFrame* divider_;
  QLabel* title_;
  QLabel* scope_;
  ChatTimeline* timeline_;
  PresetActionBar* presets_;
};

class CommandDeck : public QFrame {
 public:
  explicit CommandDeck(QWidget* parent = nullptr);
  void setInputs(const DeckInputs& inputs);
  ChatWorkspace* workspace() const { return workspace_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* figures_;
  QVBoxLayout* figuresBox_;
  ChatWorkspace* workspace_;
  core::Json lastSummary_;
  std::vector<core::Json> lastJobs_;
  bool built_ = false;
};

}  // namespace orbilune::app::screens::command
