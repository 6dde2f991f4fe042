#pragma once
// What the dashboard loads and every rule that turns it into counts, flags,
// labels and the single next step of the current workspace's delivery. All
// rules are pure functions of the loaded data; a reply value of the wrong
// kind counts as missing.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

#include "app/core/json.h"
#include "app/core/pending.h"
#include "app/services/saas_service.h"

namespace orbilune::app::screens {

// The newest report of delivery_reports_index.json.
struct DashboardReportSummary {
  int64_t reportCount = 0;
  QString latestFileName;
  QString latestExportedAt;

  QString statusLabel() const;
  QString actionLabel() const;
  QString description() const;
  bool operator==(const DashboardReportSummary&) const = default;
};

// Local export evidence by type.
struct DashboardConnectorEvidenceSummary {
  int64_t contentAssetExports = 0;
  int64_t leadExports = 0;
  int64_t playbookRunExports = 0;
  int64_t deliveryReportExports = 0;

  bool hasFullCoverage() const;
  // "内容 1 · 线索 2 …", "暂无证据" when all are 0.
  QString coverageLabel() const;
  bool operator==(const DashboardConnectorEvidenceSummary&) const = default;
};

// Where the local Connector chain stands; its first missing link decides
// the way on.
struct DashboardConnectorGap {
  bool hasExportDirectory = false;
  bool hasIndexEvidence = false;
  bool hasReviewRecord = false;
  bool qualityReady = false;
  bool hasContentEvidence = false;
  bool hasLeadEvidence = false;
  bool hasPlaybookRunEvidence = false;
  bool hasReportEvidence = false;

  bool isReady() const;
  QString route() const;
  QString actionLabel() const;
  QString description() const;
  QString deliveryValueDescription(bool showReady) const;

 private:
  int row() const;
};

// "早上好" … by the hour of the local clock.
QString getGreeting(int hour);

struct DashboardData {
  core::Json dashboard = core::Json::object();
  // The billing reply's data with the model binding's written over it.
  core::Json accountSummary = core::Json::object();
  DashboardReportSummary reportSummary;
  DashboardConnectorEvidenceSummary evidenceSummary;
  // The plan of the signed-in workspace, for when billing names none.
  QString workspacePlan;

  int64_t count(const char* key) const;

  QString workspacePlanLabel() const;
  bool hasModelBinding() const;
  QString modelBindingSummary() const;
  bool modelPaused() const;

  int64_t totalLeadCount() const;
  int64_t readyLeadCount() const;
  int64_t missingLeadFollowUpCount() const;
  int64_t overdueLeadFollowUpCount() const;
  int64_t leadConversionValue() const;
  bool hasLeadDeliveryReadiness() const;
  QString leadReadinessLabel() const;
  QString leadReadinessDescription() const;

  int64_t playbookCount() const;
  int64_t playbookRunCount() const;
  bool hasPlaybookReadiness() const;
  QString playbookDeliveryStatusLabel() const;
  QString playbookDeliveryStatusDescription() const;

  bool hasConnectorExportDirectory() const;
  bool hasConnectorIndexFile() const;
  bool hasConnectorExport() const;
  bool hasConnectorQualityReady() const;
  bool hasConnectorRequiredFields() const;
  QString connectorLastExportAt() const;
  int64_t connectorLatestFileLineCount() const;
  int64_t connectorLatestFileCharacterCount() const;
  QString connectorLatestExportType() const;
  QString connectorRequiredFieldsCheckLabel() const;
  QString connectorMinimumBodyCheckLabel() const;
  bool hasConnectorDeliveryReadiness() const;
  DashboardConnectorGap connectorGap() const;
  QString connectorQualityEvidenceLabel() const;

  QString deliveryReviewStatusLabel() const;

  // The next-step ladder's first matching row.
  struct NextStep {
    QString route;
    QString actionLabel;
    QString title;
    QString description;
  };
  NextStep nextStep() const;
  QString businessReviewRoute() const;
  int deliveryChecklistDone() const;

  bool hasCoreDeliveryEntities() const;
  bool hasPostSetupGaps() const;

  const core::Json& object(const char* key) const;
  bool operator==(const DashboardData&) const = default;
};

// The two local readers of one export directory; they never fail (a file
// that cannot be read gives the empty summary, zero counts). Blocking, for a
// worker thread or a test.
DashboardReportSummary readDashboardReportSummary(const QString& exportDirectory);
DashboardConnectorEvidenceSummary readDashboardEvidenceSummary(const QString& exportDirectory);

}  // namespace orbilune::app::screens
