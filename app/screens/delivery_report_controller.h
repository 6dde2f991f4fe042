#pragma once
// The delivery report page's flow: one load of the eleven sources (nine
// workspace reads and the two index files) into a snapshot, and the report
// export, which changes the latest export and the report list in place.

#include <QString>

#include <optional>

#include "app/core/state_notifier.h"
#include "app/screens/delivery_report_export.h"
#include "app/screens/delivery_report_snapshot.h"
#include "app/services/report_export_files.h"

namespace orbilune::app::services {
class LocalConfigService;
class SaaSService;
}  // namespace orbilune::app::services

namespace orbilune::app::screens {

struct DeliveryReportState {
  std::optional<DeliveryReportSnapshot> snapshot;
  // delivery_reports_index.json, newest first.
  services::IndexRecords reports;
  bool loading = true;
  bool exporting = false;
  std::optional<QString> error;
  std::optional<DeliveryReportExport> latestExport;
  // The first load has ended, well or not.
  bool settled = false;
  bool operator==(const DeliveryReportState&) const = default;
};

class DeliveryReportController : public core::StateNotifier<DeliveryReportState> {
  Q_OBJECT
 public:
  DeliveryReportController(services::SaaSService& saas, services::LocalConfigService& config,
                           const platform::Clock& clock, QObject* parent = nullptr);

  void load();
  // What the export dialog starts with: the given draft, else the latest
  // export's, else none (the dialog's defaults).
  std::optional<DeliveryReportExportDraft> dialogDraft(const std::optional<DeliveryReportExportDraft>& initial) const;
  // Writes the report of the snapshot on screen with the draft; ignored
  // while an export runs or before a snapshot exists.
  void exportWith(const DeliveryReportExportDraft& draft);

 signals:
  void exported(const QString& filePath);
  void exportFailed(const QString& text);

 private:
  services::SaaSService& saas_;
  services::LocalConfigService& config_;
  DeliveryReportExporter exporter_;
};

}  // namespace orbilune::app::screens
