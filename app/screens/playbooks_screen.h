#pragma once
// The SOP playbooks page ("/playbooks"): how far the workspace is from a
// verified SOP, the editor (from scratch or a template) beside the
// execution card, the SOP library beside the recent runs, and the dialog
// that records a run done by hand or corrects one.

#include <QWidget>

#include <optional>

#include "app/core/providers.h"
#include "app/screens/playbooks_controller.h"
#include "app/widgets/form_dialog.h"
#include "app/widgets/workbench_cards.h"

class QLabel;
class QListWidget;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace orbilune::app::widgets {
class DialogDropdown;
class DialogTextField;
class InfoCardList;
class ZoButton;
class ZoOutlineButton;
}  // namespace orbilune::app::widgets

namespace orbilune::app::screens {

using Go = std::function<void(const QString& location)>;

// "创建运营 SOP" / "更新运营 SOP": template chips, name, scenario, steps.
class PlaybookCreateCard : public widgets::FormPanel {
  Q_OBJECT
 public:
  explicit PlaybookCreateCard(QWidget* parent = nullptr);
  void setMode(bool editing, bool saving);

  widgets::DialogTextField* nameField() const { return name_; }
  widgets::DialogTextField* scenarioField() const { return scenario_; }
  widgets::DialogTextField* stepsField() const { return steps_; }
  widgets::ZoButton* mainButton() const { return main_; }
  widgets::ZoOutlineButton* endEditingButton() const { return end_; }
  QString validationText() const;
  void pressTemplate(int index);

 signals:
  void createPressed();
  void templateChosen(int index);
  void endEditingPressed();

 private:
  void handleCreate();

  widgets::DialogTextField* name_;
  widgets::DialogTextField* scenario_;
  widgets::DialogTextField* steps_;
  QLabel* message_;
  widgets::ZoButton* main_;
  widgets::ZoOutlineButton* end_;
  bool editing_ = false;
  bool saving_ = false;
};

// "执行 SOP": the input and the button that lets the model run the SOP.
class PlaybookExecutionCard : public widgets::FormPanel {
  Q_OBJECT
 public:
  explicit PlaybookExecutionCard(QWidget* parent = nullptr);
  void setState(const services::PlaybookItem* selected, bool executing);
  widgets::DialogTextField* inputField() const { return input_; }
  widgets::ZoButton* executeButton() const { return execute_; }

 signals:
  void executePressed();

 private:
  widgets::DialogTextField* input_;
  widgets::ZoButton* execute_;
};

// "SOP 库": one row per playbook, the selected one marked.
class PlaybookListCard : public widgets::FormPanel {
  Q_OBJECT
 public:
  explicit PlaybookListCard(QWidget* parent = nullptr);
  void setPlaybooks(const std::vector<services::PlaybookItem>& playbooks, const std::optional<QString>& selectedId);
  QListWidget* list() const { return list_; }

 signals:
  void selected(const QString& playbookId);

 private:
  QWidget* empty_;
  QListWidget* list_;
  std::vector<QString> ids_;
};

// "最近执行结果": a card per run with "编辑" and "导出".
class PlaybookRunsCard : public widgets::FormPanel {
  Q_OBJECT
 public:
  explicit PlaybookRunsCard(QWidget* parent = nullptr);
  void setRuns(std::vector<services::PlaybookRunItem> runs, bool withExport);
  widgets::InfoCardList* cards() const { return cards_; }
  const std::vector<services::PlaybookRunItem>& runs() const { return runs_; }

 signals:
  void editPressed(const services::PlaybookRunItem& run);
  void exportPressed(const services::PlaybookRunItem& run);

 private:
  QWidget* empty_;
  widgets::InfoCardList* cards_;
  std::vector<services::PlaybookRunItem> runs_;
};

// Records a run done by hand, or (given a run) corrects its output,
// status and review note; operator and input are then shown read-only,
// since they never change after the run was made. Sends nothing itself.
class ManualPlaybookRunDialog : public widgets::FormDialog {
  Q_OBJECT
 public:
  ManualPlaybookRunDialog(const services::PlaybookItem& playbook, std::optional<services::PlaybookRunItem> run,
                          QWidget* parent = nullptr);
  // Set once a submit passed the checks.
  const std::optional<ManualPlaybookRunDraft>& draft() const { return draft_; }

  widgets::DialogTextField* operatorField() const { return operator_; }
  widgets::DialogDropdown* statusField() const { return status_; }
  widgets::DialogTextField* inputField() const { return input_; }
  widgets::DialogTextField* outputField() const { return output_; }
  widgets::DialogTextField* reviewField() const { return review_; }

 private:
  void submitDraft();

  RunDialogMode mode_;
  widgets::DialogTextField* operator_;
  widgets::DialogDropdown* status_;
  widgets::DialogTextField* input_;
  widgets::DialogTextField* output_;
  widgets::DialogTextField* review_;
  QString chosenStatus_;
  std::optional<ManualPlaybookRunDraft> draft_;
};

class PlaybooksScreen : public QWidget {
  Q_OBJECT
 public:
  PlaybooksScreen(core::AppProviders& providers, Go go, QWidget* parent = nullptr);
  // Tests and the app hand in where a run's export goes.
  PlaybooksScreen(core::AppProviders& providers, Go go, PlaybookRunExporter exporter, QWidget* parent = nullptr);

  PlaybooksController& controller() { return controller_; }
  PlaybookCreateCard* editor() const { return editor_; }
  PlaybookExecutionCard* execution() const { return execution_; }
  PlaybookListCard* library() const { return library_; }
  PlaybookRunsCard* runsCard() const { return runs_; }
  widgets::SummaryHeroCard* hero() const { return hero_; }
  widgets::ConnectorInfoCard* statusCard() const { return status_; }
  QStackedWidget* stack() const { return stack_; }
  QLabel* errorLabel() const { return errorLabel_; }
  widgets::ZoOutlineButton* reloadButton() const { return reload_; }
  // The headline shown, and its colour.
  QString stageLabel() const;

  // Opens the run dialog, modal; nullptr when no run action may start.
  ManualPlaybookRunDialog* openRecordDialog();
  ManualPlaybookRunDialog* openEditDialog(const services::PlaybookRunItem& run);

 private:
  void render();
  void renderSummary(const PlaybooksState& s);
  ManualPlaybookRunDialog* openRunDialog(const services::PlaybookItem& playbook,
                                         std::optional<services::PlaybookRunItem> run);

  core::AppProviders& providers_;
  PlaybooksController controller_;
  Go go_;
  QStackedWidget* stack_;
  QLabel* errorLabel_;
  widgets::ZoOutlineButton* reload_;
  QVBoxLayout* column_;
  widgets::SummaryHeroCard* hero_ = nullptr;
  widgets::ConnectorInfoCard* status_ = nullptr;
  PlaybookCreateCard* editor_;
  PlaybookExecutionCard* execution_;
  PlaybookListCard* library_;
  PlaybookRunsCard* runs_;
  // What the two summary cards were last built from.
  QString summaryKey_;
};

}  // namespace orbilune::app::screens
