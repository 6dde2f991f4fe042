/*
 * Fills the delivery report page's state from its sources and runs the report export against the
 * snapshot held there. load() starts its calls together and, once they have joined, stores either
 * a snapshot with the report list or an error text. exportWith() writes a file from the stored
 * snapshot, then updates the latest export and the list without a new load. Both callbacks start
 * from a fresh copy of the state, since the other flow may have changed it while they waited.
 */
#include "app/screens/delivery_report_controller.h"

#include <QDir>

#include "app/core/guard.h"
#include "app/core/when_all.h"
#include "app/screens/shell_workspace_status.h"
#include "app/services/local_config_service.h"
#include "app/services/saas_service.h"

namespace orbilune::app::screens {

namespace {

// A workspace call whose failure is its text, so it joins the file reads.
template <class T>
core::Pending<T, QString> failureAsText(services::SaaSCall<T> call) {
  // The callback holds a copy of the completer while the caller gets its pending, so the two ends
  // share one result: the value, or the error turned into text.
  core::Completer<T, QString> done;
  call.then([done](const typename services::SaaSCall<T>::Outcome& o) mutable {
    if (o) return done.complete(*o);
    done.complete(std::unexpected(o.error().text()));
  });
  return done.pending();
}

// One index file of the export folder once the folder is known.
core::Pending<services::IndexRecords, QString> indexOf(core::Pending<QString, services::Never> folder,
                                                       const char* name) {
  // The folder's error type is Never, so its outcome is dereferenced without a check; what the
  // index read returns, failure included, is passed on as it is.
  core::Completer<services::IndexRecords, QString> done;
  folder.then([done, name](const core::Pending<QString, services::Never>::Outcome& f) mutable {
    const QString path = QDir(shellConnectorExportDirectoryUnder(*f)).filePath(QString::fromLatin1(name));
    services::readIndexRecordsAsync(path).then([done](const auto& o) mutable { done.complete(o); });
  });
  return done.pending();
}

}  // namespace

DeliveryReportController::DeliveryReportController(services::SaaSService& saas, services::LocalConfigService& config,
                                                   const platform::Clock& clock, QObject* parent)
    : core::StateNotifier<DeliveryReportState>(DeliveryReportState{}, parent),
      saas_(saas),
      config_(config),
      exporter_(config, clock) {}

void DeliveryReportController::load() {
  DeliveryReportState s = state();
  s.loading = true;
  s.error.reset();
  setState(std::move(s));
  // Asked for once and handed to both index reads, so the two files are looked up in the same
  // folder.
  const auto folder = config_.exportFolder();
  core::whenAll(failureAsText(saas_.getDashboard()), failureAsText(saas_.getBillingSummary()),
                failureAsText(saas_.getWorkspaceModelBinding()), failureAsText(saas_.listBrands()),
                failureAsText(saas_.listContentPlans()), failureAsText(saas_.listContentAssets()),
                failureAsText(saas_.listLeads()), failureAsText(saas_.listPlaybooks()),
                failureAsText(saas_.listPlaybookRuns()), indexOf(folder, services::kExportsIndexName),
                indexOf(folder, services::kDeliveryReportsIndexName))
      .then(core::Guard(this), [this](const auto& r) {
        DeliveryReportState s = state();
        s.loading = false;
        s.settled = true;
        // A failed load leaves the previous snapshot and reports in the state next to the error.
        if (!r) {
          s.error = r.error();
          return setState(std::move(s));
        }
        // The names must stand in the order of the calls above. Ten results go into the snapshot;
        // the last feeds just the report list and the latest export.
        auto& [dashboard, billing, binding, brands, plans, assets, leads, playbooks, runs, exports, reports] = *r;
        auto snapshot = DeliveryReportSnapshot::fromSources(
            {dashboard, billing, binding, brands, plans, assets, leads, playbooks, runs, exports});
        if (!snapshot) {
          s.error = snapshot.error();
          return setState(std::move(s));
        }
        s.snapshot = std::move(*snapshot);
        s.reports = reports;
        s.latestExport = reports.empty() ? std::nullopt
                                         : std::optional<DeliveryReportExport>(DeliveryReportExport::of(reports.front()));
        setState(std::move(s));
      });
}

std::optional<DeliveryReportExportDraft> DeliveryReportController::dialogDraft(
    const std::optional<DeliveryReportExportDraft>& initial) const {
  if (initial) return initial;
  if (state().latestExport) return state().latestExport->draft;
  return std::nullopt;
}

void DeliveryReportController::exportWith(const DeliveryReportExportDraft& draft) {
  if (state().exporting || !state().snapshot) return;
  DeliveryReportState s = state();
  s.exporting = true;
  setState(std::move(s));
  // The exporter renders the text before write() returns, so a reload that replaces the snapshot
  // meanwhile does not change the report.
  exporter_.write(*state().snapshot, draft).then(core::Guard(this), [this, draft](const auto& written) {
    DeliveryReportState s = state();
    s.exporting = false;
    if (!written) {
      setState(std::move(s));
      emit exportFailed(QStringLiteral("导出失败：") + written.error());
      return;
    }
    // The state is set before the signal, so a slot that reads state() finds the new export and no
    // export running.
    s.latestExport = DeliveryReportExport{written->filePath, written->exportedAt.value_or(QDateTime()), draft};
    s.reports = withNewReport(s.reports, *written);
    setState(std::move(s));
    emit exported(written->filePath);
  });
}

}  // namespace orbilune::app::screens
