/*
 * Keeps playbooks, their runs, the selection and the busy flags in one state, and sends the
 * requests that change them. Saving, executing, recording and editing raise a flag before the
 * call, and the reply lowers it on success and failure alike; the last three share executing, so
 * one blocks the others. Replies patch the state current at that moment and store it before
 * emitting, so slots already see the new state. formFilled carries the playbook for the form, or
 * nullopt to empty it, and snack reports outcomes. Actions whose preconditions fail mostly return
 * without a message.
 */
#include "app/screens/playbooks_controller.h"

#include "app/core/guard.h"
#include "app/core/when_all.h"
#include "app/services/http_failure_message.h"

namespace orbilune::app::screens {

using services::PlaybookItem;
using services::PlaybookRunItem;
using services::SaaSCall;

// Points into this state's own playbooks, so copy what is needed before the next setState. It is
// also null when selectedId names a playbook that is not in the list.
const PlaybookItem* PlaybooksState::selected() const {
  return selectedId ? PlaybookDeliveryLogic::find(playbooks, *selectedId) : nullptr;
}

PlaybooksController::PlaybooksController(services::SaaSService& saas, PlaybookRunExporter exporter, QObject* parent)
    : core::StateNotifier<PlaybooksState>(PlaybooksState{}, parent), saas_(saas), exporter_(std::move(exporter)) {}

// The pointer to member lets one function switch either saving or executing while the rest of the
// state is carried over.
void PlaybooksController::setBusy(bool PlaybooksState::*flag, bool on) {
  PlaybooksState next = state();
  next.*flag = on;
  setState(std::move(next));
}

void PlaybooksController::load() {
  // Two overlapping loads get 1 and 2. When reply 1 arrives, loads_ is 2 and it is dropped whole,
  // which leaves the loading flag for reply 2 to clear.
  const int call = ++loads_;
  PlaybooksState next = state();
  next.loading = true;
  next.error.reset();
  setState(std::move(next));
  core::whenAll(saas_.listPlaybooks(), saas_.listPlaybookRuns(), saas_.getDashboard())
      .then(core::Guard(this), [this, call](const auto& got) {
        // A late reply of an older load must not replace a newer one's.
        if (call != loads_) return;
        PlaybooksState next = state();
        next.loading = false;
        next.settled = true;
        if (!got) {
          // The earlier lists, counts and selection stay in place, and formFilled is not emitted,
          // so a failed reload does not overwrite what is typed in the form.
          next.error = services::httpFailureMessage(got.error());
          setState(std::move(next));
          return;
        }
        const auto& [playbooks, runs, dashboard] = *got;
        next.playbooks = playbooks;
        next.runs = runs;
        next.contentAssets = PlaybookDeliveryLogic::dashboardCount(dashboard, "content_assets");
        next.leads = PlaybookDeliveryLogic::dashboardCount(dashboard, "leads");
        // next was copied when the reply arrived, so a selection made while the load was running
        // is the one looked up in the new list.
        next.selectedId = PlaybookDeliveryLogic::restoreSelection(next.selectedId, next.playbooks);
        setState(std::move(next));
        const PlaybookItem* selected = state().selected();
        emit formFilled(selected ? std::optional<PlaybookItem>(*selected) : std::nullopt);
      });
}

void PlaybooksController::select(const QString& playbookId) {
  const PlaybookItem* playbook = PlaybookDeliveryLogic::find(state().playbooks, playbookId);
  if (!playbook) return;
  // Copied because playbook points into the state that setState replaces, and the signal after it
  // still needs the values.
  const PlaybookItem chosen = *playbook;
  PlaybooksState next = state();
  next.selectedId = chosen.id;
  setState(std::move(next));
  emit formFilled(chosen);
}

// Without a selection the next save creates a playbook instead of updating one.
void PlaybooksController::endEditing() {
  PlaybooksState next = state();
  next.selectedId.reset();
  setState(std::move(next));
  emit formFilled(std::nullopt);
}

void PlaybooksController::save(const QString& name, const QString& scenario, const QString& steps) {
  // validatePlaybook returns a message when something is missing, so a value here means stop. The
  // message itself is not emitted.
  if (state().saving || PlaybookDeliveryLogic::validatePlaybook(name, steps)) return;
  // Copied before the state changes: the pointer goes with the old state.
  const std::optional<PlaybookItem> selected =
      state().selected() ? std::optional<PlaybookItem>(*state().selected()) : std::nullopt;
  const bool updating = selected.has_value();
  setBusy(&PlaybooksState::saving, true);
  // The selection was read once, before the request, so changing it while waiting does not turn an
  // update into a create. An update sends the existing status back unchanged.
  SaaSCall<PlaybookItem> call =
      updating ? saas_.updatePlaybook(selected->id, name.trimmed(), scenario.trimmed(), steps.trimmed(), selected->status)
               : saas_.createPlaybook(name.trimmed(), scenario.trimmed(), steps.trimmed());
  call.then(core::Guard(this), [this, updating](const SaaSCall<PlaybookItem>::Outcome& saved) {
    PlaybooksState next = state();
    next.saving = false;
    if (!saved) {
      setState(std::move(next));
      emit snack(services::httpFailureMessage(saved.error()), true);
      return;
    }
    const PlaybookItem& playbook = *saved;
    if (updating) {
      for (PlaybookItem& p : next.playbooks) {
        // Replaced in place, so an update keeps its position in the list, while a new playbook
        // goes to the front.
        if (p.id == playbook.id) p = playbook;
      }
    } else {
      next.playbooks.insert(next.playbooks.begin(), playbook);
    }
    // A playbook just created becomes the selected one, so saving again updates it rather than
    // creating a second.
    next.selectedId = playbook.id;
    setState(std::move(next));
    emit formFilled(playbook);
    emit snack((updating ? QStringLiteral("已更新 SOP《%1》。") : QStringLiteral("已创建 SOP《%1》。")).arg(playbook.name),
               false);
  });
}

void PlaybooksController::execute(const QString& input) {
  const PlaybookItem* selected = state().selected();
  if (!selected || state().executing) return;
  // Taken before setBusy, which replaces the state that selected points into.
  const QString playbookId = selected->id;
  setBusy(&PlaybooksState::executing, true);
  // Input of only spaces sends the default request; "  a " is sent as "a".
  const QString text = input.trimmed().isEmpty() ? textOf(kDefaultExecutionInput) : input.trimmed();
  saas_.executePlaybook(playbookId, text)
      .then(core::Guard(this), [this](const SaaSCall<PlaybookRunItem>::Outcome& run) {
        PlaybooksState next = state();
        next.executing = false;
        // Inserting at the front keeps the newest run first, which selectedRuns relies on when it
        // takes the first five.
        if (run) next.runs.insert(next.runs.begin(), *run);
        setState(std::move(next));
        if (!run) return emit snack(QStringLiteral("执行失败：") + services::httpFailureMessage(run.error()), true);
        // Reached only on success, so a failed execution leaves the typed input for another try.
        emit executionInputCleared();
        emit snack(QStringLiteral("SOP 已执行并记录结果"), false);
      });
}

bool PlaybooksController::canRecordRun() const { return state().selected() && !state().executing; }

void PlaybooksController::recordRun(const ManualPlaybookRunDraft& draft) {
  // Tested again here because the state may have changed since the caller asked canRecordRun.
  if (!canRecordRun()) return;
  // The copy travels with the callback, so the success message names the playbook the run was
  // recorded for even if another is selected by then.
  const PlaybookItem playbook = *state().selected();
  const ManualPlaybookRunDraft d = draft.trimmed();
  setBusy(&PlaybooksState::executing, true);
  saas_.createPlaybookRun(playbook.id, d.operatorName, d.input, d.output, d.review, d.status)
      .then(core::Guard(this), [this, playbook](const SaaSCall<PlaybookRunItem>::Outcome& run) {
        PlaybooksState next = state();
        next.executing = false;
        if (run) next.runs.insert(next.runs.begin(), *run);
        setState(std::move(next));
        if (!run) return emit snack(QStringLiteral("记录执行结果失败：") + services::httpFailureMessage(run.error()), true);
        emit snack(QStringLiteral("已记录 SOP《%1》的手动执行结果。").arg(playbook.name), false);
      });
}

// Goes by the run's own playbookId, not the selection, so runs of any listed playbook can be
// edited. A run whose playbook is no longer listed gives null, and so does a request under way.
const PlaybookItem* PlaybooksController::editablePlaybookOf(const PlaybookRunItem& run) const {
  if (state().executing) return nullptr;
  return PlaybookDeliveryLogic::find(state().playbooks, run.playbookId);
}

void PlaybooksController::editRun(const PlaybookRunItem& run, const ManualPlaybookRunDraft& draft) {
  const PlaybookItem* found = editablePlaybookOf(run);
  if (!found) return;
  const QString name = found->name;
  const ManualPlaybookRunDraft d = draft.trimmed();
  setBusy(&PlaybooksState::executing, true);
  saas_.updatePlaybookRun(run.id, d.output, d.review, d.status)
      .then(core::Guard(this), [this, name](const SaaSCall<PlaybookRunItem>::Outcome& updated) {
        PlaybooksState next = state();
        next.executing = false;
        if (updated) {
          // The reply replaces the run with the same id where it stands. If a reload has dropped
          // that run meanwhile, nothing is added.
          for (PlaybookRunItem& r : next.runs) {
            if (r.id == updated->id) r = *updated;
          }
        }
        setState(std::move(next));
        if (!updated) {
          return emit snack(QStringLiteral("更新执行记录失败：") + services::httpFailureMessage(updated.error()), true);
        }
        emit snack(QStringLiteral("已更新 SOP 执行记录（%1）。").arg(name), false);
      });
}

// Changes no state and does not look at executing, so an export can run beside the other requests.
// Without an exporter it does nothing, while a run with no listed playbook gets a message.
void PlaybooksController::exportRun(const PlaybookRunItem& run) {
  if (!exporter_) return;
  const PlaybookItem* playbook = PlaybookDeliveryLogic::find(state().playbooks, run.playbookId);
  if (!playbook) return emit snack(QStringLiteral("未找到对应 SOP，无法导出执行记录。"), true);
  exporter_(*playbook, run).then(core::Guard(this), [this](const core::Pending<PlaybookRunExport, QString>::Outcome& done) {
    if (!done) return emit snack(PlaybookDeliveryLogic::exportFailureText(done.error()), true);
    emit exported(PlaybookDeliveryLogic::exportSuccessText(done->message), done->filePath);
  });
}

}  // namespace orbilune::app::screens
