#pragma once
// Where the current workspace stands on its road to a verified local
// delivery: computed once per sign-in state from five workspace calls and
// the local export index files, and the texts that describe each stage.

#include <QString>

#include <expected>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/json.h"
#include "app/core/providers.h"
#include "app/widgets/zo_button.h"

namespace orbilune::app::models {
struct ContentAssetItem;
}
namespace orbilune::app::services {
struct ExportIndexCounts;
}

namespace orbilune::app::screens {

// Counts from the local export index files.
struct ShellConnectorEvidenceSummary {
  int contentAssetExports = 0;
  int leadExports = 0;
  int playbookRunExports = 0;
  int deliveryReports = 0;

  bool hasFullCoverage() const;
  QString coverageLabel() const;
  bool operator==(const ShellConnectorEvidenceSummary&) const = default;
};

struct ShellWorkspaceStatus {
  bool modelReady = false;
  bool hasRecentExport = false;
  bool indexReadable = false;
  bool exportDirectoryReady = false;
  bool latestFileHasRequiredFields = false;
  bool qualityReady = false;
  qint64 latestFileLineCount = 0;
  qint64 latestFileCharacterCount = 0;
  QString lastExportAt;
  QString latestExportType;
  ShellConnectorEvidenceSummary evidenceSummary;
  qint64 playbookCount = 0;
  qint64 playbookRunCount = 0;
  bool leadDeliveryReady = false;
  qint64 leadReadyCount = 0;
  qint64 leadTotal = 0;
  qint64 missingFollowUpCount = 0;
  qint64 overdueFollowUpCount = 0;
  qint64 brandCount = 0;
  qint64 contentPlanCount = 0;
  qint64 contentAssetCount = 0;
  qint64 completeContentAssetCount = 0;
  qint64 loadedContentAssetCount = 0;
  qint64 leadCount = 0;

  QString contentAssetReadinessLabel() const;
  QString contentAssetReadinessDescription() const;
  QString leadReadinessLabel() const;
  QString leadReadinessDescription() const;
  bool hasPlaybookRunExport() const { return evidenceSummary.playbookRunExports > 0; }
  bool playbookReady() const { return playbookCount >= 1 && playbookRunCount >= 1 && hasPlaybookRunExport(); }
  QString playbookReadinessLabel() const;
  QString playbookReadinessDescription() const;
  QString connectorLatestExportTypeLabel() const;
  QString connectorQualityEvidenceLabel() const;

  bool operator==(const ShellWorkspaceStatus&) const = default;
};

// The next step on the Connector chain; with no status every flag is false.
struct ShellConnectorGap {
  bool hasContentEvidence = false;
  bool hasReviewEvidence = false;
  bool hasSopEvidence = false;
  bool hasReportEvidence = false;
  bool exportDirectoryReady = false;
  bool indexReadable = false;
  bool hasRecentExport = false;
  bool qualityReady = false;

  static ShellConnectorGap of(const ShellWorkspaceStatus* status);
  bool isReady() const;
  QString description(const QString& workspaceLabel) const;
  QString secondaryDescription(const QString& workspaceLabel) const;
};

// The status from the replies (the data objects and the lists) and the
// summary; a member of the wrong kind fails it with a text saying which.
std::expected<ShellWorkspaceStatus, QString> readShellWorkspaceStatus(
    const core::Json& modelBinding, const core::Json& dashboard, qint64 playbooks, qint64 playbookRuns,
    const std::vector<models::ContentAssetItem>& assets, const ShellConnectorEvidenceSummary& summary);

// "<sandbox>/connector_exports/content_assets" from the body of GET
// /config/llm (null when the call failed), else under fallbackRoot.
QString shellConnectorExportDirectory(const core::Json& llmConfig, const QString& fallbackRoot);
// "<exportFolder>/connector_exports/content_assets".
QString shellConnectorExportDirectoryUnder(const QString& exportFolder);
ShellConnectorEvidenceSummary shellEvidenceSummaryOf(const services::ExportIndexCounts& counts);
// Reads the two index files of directory, blocking (the status reads them
// off the GUI thread with services::loadExportIndexCounts); never fails.
ShellConnectorEvidenceSummary loadShellConnectorEvidenceSummary(const QString& directory);

using ShellStatusValue = core::AsyncValue<ShellWorkspaceStatus, QString>;
using ShellStatusNotifier = core::FutureNotifier<ShellWorkspaceStatus, QString>;
// Computed when first read and again after each change of the sign-in
// state; without a workspace the empty status at once, with no request.
extern const core::Provider<ShellStatusNotifier> shellWorkspaceStatusProvider;

// The top bar's primary action: "账号与额度" once the model is ready, else
// "配置模型"; both go to "/billing".
class PrimaryDeliveryAction : public widgets::ZoButton {
  Q_OBJECT
 public:
  PrimaryDeliveryAction(core::AppProviders& providers, std::function<void(const QString&)> go,
                        QWidget* parent = nullptr);

 private:
  void follow();
  core::AppProviders& providers_;
};

}  // namespace orbilune::app::screens
