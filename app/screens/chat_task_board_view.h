#pragma once
// The chat page's left and middle columns: the members sidebar (members,
// the add-team button, the public tools) and the execution workspace (the
// heading, the step metrics, who does what, the steps in progress and the
// deliverables). They draw what the page hands them and report presses;
// they load nothing.

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include "app/models/project_chat_records.h"
#include "app/screens/task_steps.h"
#include "app/widgets/zo_control.h"

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace orbilune::app::screens::chat {

struct ProjectChatPageState;

// One member in the sidebar: avatar with its status dot, name, role.
class AgentCard : public widgets::ZoControl {
  Q_OBJECT
 public:
  explicit AgentCard(models::ChatAgent agent, QWidget* parent = nullptr);
  const models::ChatAgent& agent() const { return agent_; }
  QSize sizeHint() const override { return {208, 52}; }

 protected:
  widgets::ZoLook lookFor() const override;
  QString accessibleLabel() const override { return agent_.name.isEmpty() ? QStringLiteral("Agent") : agent_.name; }
  void paintContent(QPainter& painter, const QRectF& box, const widgets::ZoLook& look) override;

 private:
  models::ChatAgent agent_;
};

// The member detail: a popup over the page that closes on a press outside
// it or Escape.
QWidget* showAgentDetail(QWidget* over, const models::ChatAgent& agent);

// The four public tools under a header that folds them away.
class PublicToolsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit PublicToolsPanel(QWidget* parent = nullptr);
  bool expanded() const { return expanded_; }
  void toggle();

 private:
  QWidget* list_;
  class ToolsHeader* header_;
  bool expanded_ = true;
};

class LeftSidebar : public QWidget {
  Q_OBJECT
 public:
  explicit LeftSidebar(QWidget* parent = nullptr);
  void render(const ProjectChatPageState& page);

 signals:
  void addTeamPressed();
  void openSandboxPressed();

 private:
  QLabel* title_;
  QLabel* heading_;
  QWidget* addTeam_;
  QVBoxLayout* cards_;
  QList<models::ChatAgent> shown_;
  bool rendered_ = false;
};

// The six step tiles: six in a row from 900 px of their own width, else
// three, each at its width-to-height ratio.
class MetricsGrid : public QWidget {
  Q_OBJECT
 public:
  explicit MetricsGrid(QWidget* parent = nullptr);
  void setValues(const QList<int>& numbers);
  int perRow() const { return perRow_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {900, heightForWidth(900)}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  QList<QWidget*> tiles_;
  int perRow_ = 6;
};

// Two sections side by side at 7:5 from 920 px of their own width, else
// one above the other.
class SectionsRow : public QWidget {
  Q_OBJECT
 public:
  SectionsRow(QWidget* first, QWidget* second, QWidget* parent = nullptr);
  bool sideBySide() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QBoxLayout* layout_;
};

class ExecutionWorkspace : public QScrollArea {
  Q_OBJECT
 public:
  explicit ExecutionWorkspace(QWidget* parent = nullptr);
  void render(const ProjectChatPageState& page, const QList<TaskStep>& steps);

  MetricsGrid* metrics() const { return metrics_; }
  SectionsRow* sections() const { return sections_; }

 signals:
  void refreshPressed();
  void openFolderPressed();

 private:
  QLabel* title_;
  QLabel* subtitle_;
  QWidget* tagHost_;
  MetricsGrid* metrics_;
  SectionsRow* sections_;
  QWidget* assignments_;
  QWidget* active_;
  QWidget* deliverables_;
};

}  // namespace orbilune::app::screens::chat
