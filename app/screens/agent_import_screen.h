#pragma once
// The agent import page, pushed as a full page over the window: header with
// the selection count and the import button, search and category bar, and
// one card per shown catalogue entry.

#include <QFrame>
#include <QHash>
#include <QWidget>

#include <functional>

#include "app/models/imported_agent.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace orbilune::app::core {
class AppProviders;
}

namespace orbilune::app::navigation {
struct PageNavigation;
}

namespace orbilune::app::widgets {
class ZoButton;
class ZoIconBtn;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

class AgentImportController;

// One catalogue entry: check box, category tile and chip, the role cut
// after two lines, and the persona behind an expand button.
class AgentImportCard : public QFrame {
  Q_OBJECT
 public:
  AgentImportCard(const models::ImportedAgent& agent, std::function<void()> toggle, QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  bool isExpanded() const { return expanded_; }
  void setExpanded(bool expanded);
  const QString& agentId() const { return id_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString id_;
  std::function<void()> toggle_;
  bool selected_ = false;
  bool expanded_ = false;
  QCheckBox* check_;
  widgets::ZoIconBtn* expand_;
  QPlainTextEdit* persona_ = nullptr;
};

class AgentImportScreen : public QWidget {
  Q_OBJECT
 public:
  // close takes the page off (the back arrow).
  AgentImportScreen(core::AppProviders& providers, std::function<void()> close, QWidget* parent = nullptr);

  AgentImportController& controller() { return *controller_; }

 private:
  void render();

  AgentImportController* controller_;
  QLabel* count_;
  QPushButton* clear_;
  widgets::ZoButton* import_;
  QLineEdit* search_;
  QComboBox* category_;
  QStackedWidget* body_;
  QVBoxLayout* cards_;
  QHash<QString, AgentImportCard*> cardById_;
  bool marked_ = false;
};

// Lays a new import page over the window through nav; its back arrow closes
// it, and onClosed hears once however it came off (the workbench reloads its
// roster then).
AgentImportScreen* pushAgentImportScreen(core::AppProviders& providers, const navigation::PageNavigation& nav,
                                         std::function<void()> onClosed);

}  // namespace orbilune::app::screens
