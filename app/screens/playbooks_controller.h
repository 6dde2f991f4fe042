#pragma once
// The playbooks page's flow: loads the playbooks, the workspace's runs and
// the dashboard together (only the newest load may set them), keeps the
// selected playbook over reloads, and runs the page's actions: create or
// update a playbook (one at a time), and execute, record or edit a run
// (one run action at a time). Outcomes go out as snack texts; the editor's
// fields are the view's, refilled through formFilled.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "app/core/pending.h"
#include "app/core/state_notifier.h"
#include "app/screens/playbook_logic.h"
#include "app/services/saas_service.h"

namespace orbilune::app::screens {

struct PlaybooksState {
  std::vector<services::PlaybookItem> playbooks;
  std::vector<services::PlaybookRunItem> runs;
  int contentAssets = 0;
  int leads = 0;
  std::optional<QString> selectedId;
  bool loading = true;
  bool saving = false;
  bool executing = false;
  // The newest load's failure.
  std::optional<QString> error;
  // The first load has ended, well or not.
  bool settled = false;

  const services::PlaybookItem* selected() const;
  bool anyCompleted() const { return PlaybookDeliveryLogic::anyCompleted(runs); }
  std::vector<services::PlaybookRunItem> selectedRuns() const {
    return PlaybookDeliveryLogic::selectedRuns(runs, selectedId);
  }
  bool operator==(const PlaybooksState&) const = default;
};

// An export that worked: the export service's success text and the file.
struct PlaybookRunExport {
  QString message;
  QString filePath;
};
// Writes a run's Markdown evidence; fails with the export service's
// failure text.
using PlaybookRunExporter = std::function<core::Pending<PlaybookRunExport, QString>(
    const services::PlaybookItem&, const services::PlaybookRunItem&)>;

class PlaybooksController : public core::StateNotifier<PlaybooksState> {
  Q_OBJECT
 public:
  explicit PlaybooksController(services::SaaSService& saas, PlaybookRunExporter exporter = {},
                               QObject* parent = nullptr);

  void load();
  void select(const QString& playbookId);
  void endEditing();
  // Creates a playbook, or updates the selected one; nothing while saving
  // or when name or steps are blank.
  void save(const QString& name, const QString& scenario, const QString& steps);
  // Nothing without a selection or while a run action is under way.
  void execute(const QString& input);
  bool canRecordRun() const;
  void recordRun(const ManualPlaybookRunDraft& draft);
  // The run's playbook among the loaded ones, when a run action may start.
  const services::PlaybookItem* editablePlaybookOf(const services::PlaybookRunItem& run) const;
  void editRun(const services::PlaybookRunItem& run, const ManualPlaybookRunDraft& draft);
  bool canExport() const { return static_cast<bool>(exporter_); }
  void exportRun(const services::PlaybookRunItem& run);

 signals:
  // The editor shows this playbook's texts, or empty fields for none.
  void formFilled(const std::optional<services::PlaybookItem>& playbook);
  void executionInputCleared();
  void snack(const QString& text, bool failed);
  // A written export: the text and the file the snack's action opens.
  void exported(const QString& text, const QString& filePath);

 private:
  void setBusy(bool PlaybooksState::*flag, bool on);

  services::SaaSService& saas_;
  PlaybookRunExporter exporter_;
  int loads_ = 0;
};

}  // namespace orbilune::app::screens
