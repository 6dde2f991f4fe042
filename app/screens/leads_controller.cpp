/*
 * Carries out the review page's requests as chains of asynchronous calls and reports their ends by
 * signals, while the shared state tells the page what to draw. A state change copies the current
 * state, alters the copy and sets it back whole. An SOP run goes through four steps in order: get
 * a playbook, execute it, write the output into the item, reload the lists. The running flag is
 * held from the first step until a step fails or the reload has answered.
 */
#include "app/screens/leads_controller.h"

#include "app/core/when_all.h"
#include "app/platform/clock.h"

namespace orbilune::app::screens {

namespace {

// Swaps only the first match and returns the text unchanged when there is none. With "ab-ab", "ab"
// and "x" the result is "x-ab". The export notices rely on this: if the service's wording no
// longer holds the searched words, its own text is shown as it is.
QString replacedFirst(QString text, const QString& from, const QString& to) {
  const qsizetype at = text.indexOf(from);
  if (at >= 0) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

LeadsController::LeadsController(services::SaaSService& saas, ConnectorExportService exports,
                                 const platform::Clock& clock, QObject* parent)
    : WorkbenchLoadController<LeadsState>(LeadsState{}, parent), saas_(saas), exports_(exports), clock_(clock) {}

core::Pending<bool, std::monostate> LeadsController::load() {
  // The results are unpacked by position, so the order of the calls in whenAll must stay the same
  // as the order of the fields in std::tie.
  return runLoad(core::whenAll(saas_.listBrands(), saas_.listContentAssets(), saas_.listLeads(), saas_.listPlaybooks()),
                 [](LeadsState& s, const auto& got) { std::tie(s.brands, s.assets, s.leads, s.playbooks) = got; });
}

void LeadsController::exportLead(const models::LeadItem& lead) {
  const LeadsState& s = state();
  if (!isLeadDeliveryReady(lead)) return emit notice(QStringLiteral("导出前请先补齐：") + leadMissingText(lead), true);
  exports_.exportLead(leadBrandName(lead, s.brands), lead, leadAssetTitle(lead, s.assets))
      .then(core::Guard(this), [this](const ExportCall::Outcome& done) {
        if (done) {
          emit exported(replacedFirst(ConnectorExportService::exportSuccessMessage(*done), QStringLiteral("已导出到: "),
                                      QStringLiteral("审核记录已导出到 ")),
                        done->record.filePath);
        } else {
          emit notice(replacedFirst(ConnectorExportService::exportFailureMessage(done.error()), QStringLiteral("导出失败："),
                                    QStringLiteral("审核记录导出失败：")),
                      true);
        }
      });
}

void LeadsController::setRunning(bool running) {
  LeadsState next = state();
  next.running = running;
  setState(std::move(next));
}

services::SaaSCall<services::PlaybookItem> LeadsController::ensureLeadPlaybook() {
  // A suitable playbook already in the list finishes the call at once, without a request; only
  // otherwise is one created.
  if (auto chosen = suggestedPlaybook(state().playbooks)) return services::SaaSCall<services::PlaybookItem>::done(*chosen);
  const PlaybookDraft draft = leadReviewPlaybook();
  core::Completer<services::PlaybookItem, services::SaaSError> made;
  saas_.createPlaybook(draft.name, draft.scenario, draft.steps)
      .then(core::Guard(this), [this, made](const services::SaaSCall<services::PlaybookItem>::Outcome& got) mutable {
        // First in the list, so a retry after a failed run takes it again
        // instead of making a second one.
        if (got) {
          LeadsState next = state();
          next.playbooks.insert(next.playbooks.begin(), *got);
          setState(std::move(next));
        }
        // Completed after the state holds the new playbook, so whoever waits on this call already
        // finds it in the list. A failure is passed on the same way and leaves the list as it was.
        made.complete(got);
      });
  return made.pending();
}

void LeadsController::runSop(const models::LeadItem& lead) {
  if (state().running) return;
  setRunning(true);
  const QString input = buildLeadPlaybookInput(lead, state().lists());
  // Shared end of the three steps before the reload. It is captured by value in each callback
  // because the chain goes on after runSop has returned.
  auto fail = [this](const services::SaaSError& error) {
    setRunning(false);
    emit notice(QStringLiteral("执行 SOP 失败：") + error.text(), true);
    // A model call cut off by the time-out may still have been stored.
    if (error.kind == services::SaaSError::Kind::Request &&
        error.request.kind == services::ApiError::Kind::ReceiveTimeout)
      load();
  };
  ensureLeadPlaybook().then(core::Guard(this), [this, lead, input, fail](const auto& playbook) {
    if (!playbook) return fail(playbook.error());
    const services::PlaybookItem p = *playbook;
    saas_.executePlaybook(p.id, input).then(core::Guard(this), [this, lead, p, fail](const auto& run) {
      if (!run) return fail(run.error());
      const QString notes = mergeSopNotes(lead.notes, p.name, run->output);
      saas_.updateLead(lead.id, leadAfterSop(lead, notes, clock_.now()))
          .then(core::Guard(this), [this, p, fail](const auto& updated) {
            if (!updated) return fail(updated.error());
            // The flag stays set until the reload has answered; freed earlier, the page could open
            // the editor on an item that still shows its notes from before the run.
            load().then(core::Guard(this), [this, p](const auto& loaded) {
              setRunning(false);
              if (!*loaded) return emit notice(QStringLiteral("执行 SOP 失败：") + state().error, true);
              emit sopDone(QStringLiteral("已执行 SOP《") + p.name + QStringLiteral("》，并把结果写回审核备注与复核状态。"));
            });
          });
    });
  });
}

}  // namespace orbilune::app::screens
