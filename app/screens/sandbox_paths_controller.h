#pragma once
// The sandbox directory flow of the settings page: the directory the server
// names (else the export folder's fallback), saving a new one, and the
// delivery paths derived from it, joined with the platform's separator.

#include <QString>

#include "app/core/state_notifier.h"

namespace orbilune::app::services {
class LocalConfigService;
}

namespace orbilune::app::screens {

struct SandboxPathsState {
  bool loading = true;
  QString workspaceDir;
  bool operator==(const SandboxPathsState&) const = default;
};

// The paths under a sandbox directory; empty when the directory is blank.
QString sandboxConnectorExportPath(const QString& workspaceDir);
QString sandboxConnectorIndexPath(const QString& workspaceDir);
QString sandboxDeliveryReportIndexPath(const QString& workspaceDir);
QString sandboxDeliveryReviewText(const QString& workspaceDir);
QString sandboxDeliveryPathChecklist(const QString& workspaceDir);
// base joined with the '/'-separated tail by the platform's separator.
QString joinedNative(const QString& base, const QString& tail);

class SandboxPathsController : public core::StateNotifier<SandboxPathsState> {
  Q_OBJECT
 public:
  // Loads at once.
  explicit SandboxPathsController(services::LocalConfigService& config, QObject* parent = nullptr);

  // Exactly as typed (the server judges blanks); an empty text does nothing.
  void save(const QString& workspaceDir);

 signals:
  void saved();
  void saveFailed(const QString& text);

 private:
  services::LocalConfigService& config_;
};

}  // namespace orbilune::app::screens
