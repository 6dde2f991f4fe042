#pragma once
// The customer delivery report of the current workspace, computed once from
// what the report page loaded: four delivery domains (business loop,
// operations SOP, local evidence, model gateway), their verdicts, tasks,
// risks and sample lines, and the report as Markdown. Nothing is cached:
// every getter computes afresh from the fields.

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "app/core/json.h"
#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/content_plan_item.h"
#include "app/models/lead_item.h"
#include "app/services/report_export_files.h"
#include "app/services/saas_service.h"

namespace orbilune::app::screens {

struct DeliveryTask {
  QString title;
  bool done = false;
  QString route;
  QString actionLabel;
  QString description;
  bool operator==(const DeliveryTask&) const = default;
};

struct DeliveryHandoffChecklistItem {
  bool done = false;
  QString text;
  bool operator==(const DeliveryHandoffChecklistItem&) const = default;
};

struct DeliveryCheck {
  QString label;
  bool passed = false;
  bool operator==(const DeliveryCheck&) const = default;
};

// A whole number from any value: a number cut toward zero, else its text
// read as a decimal integer, else fallback.
int64_t tolerantInt(const core::Json* value, int64_t fallback = 0);

struct DeliveryReportSources {
  core::Json dashboard;     // the data object of the dashboard reply
  services::BillingSummary billing;
  core::Json modelBinding;  // the data object of the model binding reply
  std::vector<models::BrandItem> brands;
  std::vector<models::ContentPlanItem> plans;
  std::vector<models::ContentAssetItem> assets;
  std::vector<models::LeadItem> leads;
  std::vector<services::PlaybookItem> playbooks;
  std::vector<services::PlaybookRunItem> playbookRuns;
  // exports_index.json, newest first.
  services::IndexRecords recentExports;
};

struct DeliveryReportSnapshot {
  int64_t brandCount = 0;
  int64_t contentPlanCount = 0;
  int64_t contentAssetCount = 0;
  int64_t leadTotal = 0;
  int64_t leadReadyCount = 0;
  bool leadDeliveryReady = false;
  int64_t missingFollowUpCount = 0;
  int64_t overdueFollowUpCount = 0;
  bool hasExportDirectory = false;
  bool indexReadable = false;
  bool hasRecentExports = false;
  bool requiredFieldsReady = false;
  bool qualityReady = false;
  int64_t latestFileLineCount = 0;
  int64_t latestFileCharacterCount = 0;
  QString lastExportAt;
  QString latestExportType;
  QString modelProvider;
  QString modelBaseUrl;
  QString defaultModel;
  bool hasApiKey = false;
  QString modelStatus = QStringLiteral("active");
  QString subscriptionPlan;
  int64_t usedTokens = 0;
  int64_t tokenLimit = 0;
  QStringList brandLines;
  QStringList contentPlanLines;
  QStringList contentAssetLines;
  QStringList leadLines;
  QStringList playbookLines;
  QStringList playbookRunLines;
  QStringList playbookRunExcerpts;
  QStringList playbookEvidenceLines;
  QStringList playbookScenarios;
  int64_t completedRunCount = 0;
  QString latestRunAt;

  // Fails only when the dashboard's "connector" or "lead_readiness" is
  // present, not null and no object.
  static std::expected<DeliveryReportSnapshot, QString> fromSources(const DeliveryReportSources& sources);

  bool businessLoopReady() const;
  bool modelReady() const;
  bool connectorReady() const;
  bool playbookReady() const;
  bool hasPlaybookExecution() const;
  bool hasPlaybookExportEvidence() const;
  int readyCount() const;

  QString overallLabel() const;
  QColor overallColor() const;
  QString overallDescription() const;
  QString customerSummary() const;
  QString customerNarrative() const;
  QString handoffReadinessLabel() const;
  QString handoffReadinessDescription() const;
  QString leadStatusDescription() const;
  QString connectorDescription() const;
  QString connectorTypeLabel() const;
  QString connectorQualityLabel() const;
  QString playbookStatusLabel() const;
  QString playbookDescription() const;
  QString modelDescription() const;

  std::vector<DeliveryTask> deliveryTasks() const;
  std::optional<DeliveryTask> nextBlockingTask() const;
  QStringList nextRecommendations() const;
  QStringList riskItems() const;
  std::vector<DeliveryHandoffChecklistItem> handoffChecklist() const;
  // The risk lines and the recommendation lines as the report prints them,
  // each with its fallback line when there is none.
  QStringList riskLines() const;
  QStringList recommendationLines() const;

  QString exportText() const;

  bool operator==(const DeliveryReportSnapshot&) const = default;
};

}  // namespace orbilune::app::screens
