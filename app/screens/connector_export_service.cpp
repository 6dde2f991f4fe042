/*
 * Resolves the export folder first, then writes or reads inside it through the file layer, and
 * hands back a pending result. The three export methods differ only in the builder they give
 * exportItem, which runs it once the folder is known. The two index readers share readIndex in the
 * same way, while readEvidence follows the same steps on its own. The opening methods skip the
 * folder lookup and check the path they are given before asking the desktop shell.
 */
#include "app/screens/connector_export_service.h"

#include <QFileInfo>

#include "app/platform/clock.h"
#include "app/platform/desktop_shell.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/connector_export.h"

namespace orbilune::app::screens {

ConnectorExportService::ConnectorExportService(services::LocalConfigService& config, platform::DesktopShell& shell,
                                               files::ExportFs& fs, const platform::Clock& clock)
    : config_(&config), shell_(&shell), fs_(&fs), clock_(&clock) {}

ConnectorExportService ConnectorExportService::of(core::AppProviders& providers) {
  return ConnectorExportService(providers.read(providers::localConfigServiceProvider),
                                providers.read(providers::desktopShellProvider), files::systemExportFs(),
                                providers.read(providers::clockProvider));
}

core::Pending<QString, services::Never> ConnectorExportService::getExportDirectory() const {
  return config_->exportFolder().transform<QString>(
      [](const core::Pending<QString, services::Never>::Outcome& root) -> std::expected<QString, services::Never> {
        // With Never as the error type there is no failure to pass on, so the root is dereferenced
        // unchecked here, as the folder is in the callbacks below.
        return services::connectorExportDirectory(*root);
      });
}

// The build step is passed as a function because the time it stamps is read only after the folder
// resolves.
ExportCall ConnectorExportService::exportItem(Build build) const {
  core::Completer<services::ConnectorExportResult, files::ExportFsError> done;
  // The callback takes these pointers rather than this, because the folder may arrive after this
  // object is gone.
  files::ExportFs* fs = fs_;
  const platform::Clock* clock = clock_;
  getExportDirectory().then([done, fs, clock, build = std::move(build)](const auto& dir) mutable {
    // One time for the name, the text and the record; the whole write is
    // one step on this thread, so two exports never interleave.
    done.complete(services::writeItemExport(*fs, *dir, build(clock->now().toLocalTime())));
  });
  return done.pending();
}

ExportCall ConnectorExportService::exportContentAsset(const models::ContentAssetItem& asset, const QString& brandName,
                                                      const QString& planTitle) const {
  // The lambda copies the asset and both names, as the caller's references may have ended by the
  // time the builder runs.
  return exportItem([=](const QDateTime& now) { return services::contentAssetExport(asset, brandName, planTitle, now); });
}

ExportCall ConnectorExportService::exportLead(const QString& brandName, const models::LeadItem& lead,
                                              const QString& sourceAssetTitle) const {
  return exportItem([=](const QDateTime& now) { return services::leadExport(brandName, lead, sourceAssetTitle, now); });
}

ExportCall ConnectorExportService::exportPlaybookRun(const services::PlaybookItem& playbook,
                                                     const services::PlaybookRunItem& run) const {
  return exportItem([=](const QDateTime& now) { return services::playbookRunExport(playbook, run, now); });
}

ExportIndexCall ConnectorExportService::readIndex(const QString& name) const {
  core::Completer<std::vector<services::ConnectorExportRecord>, files::ExportFsError> done;
  const files::ExportFs* fs = fs_;
  const platform::Clock* clock = clock_;
  // The name is captured by value, so the caller's string need not outlive the call.
  getExportDirectory().then([done, fs, clock, name](const auto& dir) mutable {
    done.complete(services::readExportIndex(*fs, *dir, name, clock->now().toLocalTime()));
  });
  return done.pending();
}

core::Pending<services::ConnectorEvidence, files::ExportFsError> ConnectorExportService::readEvidence() const {
  core::Completer<services::ConnectorEvidence, files::ExportFsError> done;
  const files::ExportFs* fs = fs_;
  const platform::Clock* clock = clock_;
  getExportDirectory().then([done, fs, clock](const auto& dir) mutable {
    done.complete(services::readConnectorEvidence(*fs, *dir, clock->now().toLocalTime()));
  });
  return done.pending();
}

ExportIndexCall ConnectorExportService::readRecentExports() const { return readIndex(services::kExportsIndexName); }

ExportIndexCall ConnectorExportService::readRecentDeliveryReports() const {
  return readIndex(services::kDeliveryReportsIndexName);
}

bool ConnectorExportService::openFile(const QString& path) const {
  // Existence is not tested here, unlike in openDirectory; past this check the shell's answer is
  // the result.
  if (path.trimmed().isEmpty() || files::isRemotePath(path)) return false;
  // A relative path is made absolute against the process's current directory.
  return shell_->showInFolder(QFileInfo(path).absoluteFilePath());
}

bool ConnectorExportService::openDirectory(const QString& path) const {
  // The folder test comes last, so a blank or remote path is refused before the file layer is
  // asked about it.
  if (path.trimmed().isEmpty() || files::isRemotePath(path) || !fs_->isDirectory(path)) return false;
  return shell_->openPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace orbilune::app::screens
