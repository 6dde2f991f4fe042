#pragma once
// The local delivery exports as the pages use them: the export folder
// resolved anew on every call (the server's sandbox, else the fallbacks of
// files::resolveExportFolder), an item written with its index record, the
// index files read back, and a file or folder shown in the file browser.
// It holds only references to app-lifetime services, so a page may drop
// its copy while an export is under way.

#include <QString>

#include <vector>

#include "app/core/pending.h"
#include "app/core/providers.h"
#include "app/files/export_fs.h"
#include "app/services/connector_acceptance.h"
#include "app/services/delivery_logic.h"
#include "app/services/local_config_service.h"

namespace orbilune::app::platform {
class Clock;
class DesktopShell;
}  // namespace orbilune::app::platform

namespace orbilune::app::screens {

using ExportCall = core::Pending<services::ConnectorExportResult, files::ExportFsError>;
using ExportIndexCall = core::Pending<std::vector<services::ConnectorExportRecord>, files::ExportFsError>;

class ConnectorExportService {
 public:
  ConnectorExportService(services::LocalConfigService& config, platform::DesktopShell& shell, files::ExportFs& fs,
                         const platform::Clock& clock);
  // The app's services, the system's file layer.
  static ConnectorExportService of(core::AppProviders& providers);

  // "<sandbox>/connector_exports/content_assets"; never fails.
  core::Pending<QString, services::Never> getExportDirectory() const;

  ExportCall exportContentAsset(const models::ContentAssetItem& asset, const QString& brandName,
                                const QString& planTitle) const;
  ExportCall exportLead(const QString& brandName, const models::LeadItem& lead, const QString& sourceAssetTitle) const;
  ExportCall exportPlaybookRun(const services::PlaybookItem& playbook, const services::PlaybookRunItem& run) const;

  // The folder, both indexes and the newest file as found now, in one step.
  core::Pending<services::ConnectorEvidence, files::ExportFsError> readEvidence() const;
  ExportIndexCall readRecentExports() const;
  ExportIndexCall readRecentDeliveryReports() const;

  static QString exportSuccessMessage(const services::ConnectorExportResult& r) { return services::exportSuccessMessage(r); }
  static QString exportFailureMessage(const files::ExportFsError& e) { return services::exportFailureMessage(e); }
  static QString parentDirectory(const QString& path) { return services::parentDirectory(path); }

  // Shows the file selected in its folder; never opens or runs the file
  // itself (an index names it, and any local program can edit an index).
  // Nothing for a blank or remote path. True when the browser was asked.
  bool openFile(const QString& path) const;
  // Opens an existing local folder; nothing for anything else.
  bool openDirectory(const QString& path) const;

 private:
  using Build = std::function<services::ItemExport(const QDateTime& now)>;
  ExportCall exportItem(Build build) const;
  ExportIndexCall readIndex(const QString& name) const;

  services::LocalConfigService* config_;
  platform::DesktopShell* shell_;
  files::ExportFs* fs_;
  const platform::Clock* clock_;
};

}  // namespace orbilune::app::screens
