#pragma once
// The agents workbench (/agents): a sidebar with the roster or the teams,
// market links, search and team filter, beside the picked agent's details
// (header with start and configure, figures, bound skills, persona).

#include <QFrame>
#include <QWidget>

#include <functional>

#include "app/navigation/page_navigation.h"
#include "app/screens/agent_presets.h"
#include "app/widgets/zo_control.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace orbilune::app::core {
class AppProviders;
}

namespace orbilune::app::screens {

class AgentsController;
struct AgentsState;

// The workbench's own controls, one set for this page.
namespace agents {

// A tab pill of the sidebar header.
class TabChip : public widgets::ZoControl {
  Q_OBJECT
 public:
  TabChip(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  const QString& label() const { return label_; }
  QSize sizeHint() const override;

 protected:
  widgets::ZoLook lookFor() const override;
  QString accessibleLabel() const override { return label_; }
  void paintContent(QPainter& painter, const QRectF& box, const widgets::ZoLook& look) override;

 private:
  QString label_;
  bool selected_ = false;
};

// A small square icon button whose hover look changes at once.
class IconActionBtn : public QWidget {
  Q_OBJECT
 public:
  IconActionBtn(const QString& icon, const QString& tooltip, std::function<void()> onTap, QWidget* parent = nullptr);
  bool hovered() const { return hovered_; }
  QColor iconColor() const;
  void press();

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString icon_;
  std::function<void()> onTap_;
  bool hovered_ = false;
};

// One roster agent: avatar with status dot, name, role and team badge.
class AgentTile : public widgets::ZoControl {
  Q_OBJECT
 public:
  AgentTile(const models::Agent& agent, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  const models::Agent& agent() const { return agent_; }
  bool isSelected() const { return selected_; }
  QString subtitle() const;
  QString badge() const;
  QSize sizeHint() const override;

 protected:
  widgets::ZoLook lookFor() const override;
  QString accessibleLabel() const override { return agent_.name.isEmpty() ? QStringLiteral("?") : agent_.name; }
  void paintContent(QPainter& painter, const QRectF& box, const widgets::ZoLook& look) override;

 private:
  models::Agent agent_;
  bool selected_;
};

// One team with its member count; a tap does nothing.
class TeamTile : public widgets::ZoControl {
  Q_OBJECT
 public:
  explicit TeamTile(const models::Team& team, QWidget* parent = nullptr);
  const QString& name() const { return name_; }
  QString members() const;
  QSize sizeHint() const override;

 protected:
  widgets::ZoLook lookFor() const override;
  QString accessibleLabel() const override { return name_; }
  void paintContent(QPainter& painter, const QRectF& box, const widgets::ZoLook& look) override;

 private:
  QString name_;
  int members_;
};

// One bound skill; a tap does nothing.
class SkillChip : public widgets::ZoControl {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 180;
  explicit SkillChip(const models::Skill& skill, QWidget* parent = nullptr);
  const QString& label() const { return label_; }
  QSize sizeHint() const override;

 protected:
  widgets::ZoLook lookFor() const override;
  bool acceptsTap() const override { return false; }
  QString accessibleLabel() const override { return label_; }
  void paintContent(QPainter& painter, const QRectF& box, const widgets::ZoLook& look) override;

 private:
  QString label_;
};

// Icon and label; primary (blue) or secondary (outlined).
class ActionButton : public widgets::ZoControl {
  Q_OBJECT
 public:
  ActionButton(const QString& icon, const QString& label, bool primary, std::function<void()> onTap,
               QWidget* parent = nullptr);
  const QString& label() const { return label_; }
  QSize sizeHint() const override;

 protected:
  widgets::ZoLook lookFor() const override;
  QString accessibleLabel() const override { return label_; }
  void paintContent(QPainter& painter, const QRectF& box, const widgets::ZoLook& look) override;

 private:
  QString icon_;
  QString label_;
  bool primary_;
};

// What the detail panel calls back.
struct DetailActions {
  std::function<void()> start;
  std::function<void()> configure;
};

// The picked agent: header, figures, bound skills and the persona.
class AgentDetail : public QWidget {
  Q_OBJECT
 public:
  AgentDetail(const models::Agent& agent, const std::vector<models::Skill>& skills, DetailActions actions,
              QWidget* parent = nullptr);
};

}  // namespace agents

class AgentsScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSidebarWidth = 280;

  AgentsScreen(core::AppProviders& providers, const navigation::PageNavigation& nav, QWidget* parent = nullptr);

  AgentsController& controller() { return *controller_; }

  // The sidebar's buttons and the detail panel's actions.
  void showImportScreen();
  void showCreateDialog();
  void showConfigDialog(const RosterEntry& entry);

 private:
  void render();
  void renderAgentList(const AgentsState& s);
  void renderTeamList(const AgentsState& s);
  void renderDetail(const AgentsState& s);
  void showOutcome(const QString& text, bool success);

  core::AppProviders& providers_;
  navigation::PageNavigation nav_;
  AgentsController* controller_;
  agents::TabChip* agentsTab_;
  agents::TabChip* teamsTab_;
  agents::IconActionBtn* import_;
  agents::IconActionBtn* add_;
  QLineEdit* search_;
  QComboBox* teamFilter_;
  QStackedWidget* lists_;
  QVBoxLayout* agentRows_;
  QLabel* noAgents_;
  QVBoxLayout* teamRows_;
  QLabel* noTeams_;
  QStackedWidget* detailStack_;
  QWidget* detail_ = nullptr;
  // What the lists and the detail were last built from.
  QList<RosterEntry> shownAgents_;
  std::optional<QString> shownSelection_;
  std::vector<models::Team> shownTeams_;
  std::optional<RosterEntry> shownDetail_;
  std::vector<models::Skill> shownSkills_;
  bool listsBuilt_ = false;
  bool marked_ = false;
};

}  // namespace orbilune::app::screens
