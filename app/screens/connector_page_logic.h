#pragma once
// What the Connector evidence page derives from one load: the readiness
// flags, the status headline, the evidence mix and chain, the checklist
// out of 8 and its next step.

#include <QColor>
#include <QString>

#include <vector>

#include "app/services/connector_acceptance.h"

namespace orbilune::app::screens {

struct ConnectorPageData {
  QString directory;
  std::vector<services::ConnectorExportRecord> exports;  // newest first
  std::vector<services::ConnectorExportRecord> reports;  // newest first
  services::ConnectorAcceptanceSummary acceptance;
  services::ConnectorHealthSummary health;
  bool operator==(const ConnectorPageData&) const = default;
};

struct ConnectorFlags {
  bool directoryResolved = false;
  bool indexEvidence = false;
  bool recordsPresent = false;
  bool acceptedLatestFile = false;
  bool readyForDelivery = false;
  int checklistDone = 0;  // of 8
};
ConnectorFlags connectorFlags(const ConnectorPageData& data);

struct ConnectorStatus {
  QString label;
  QString subtitle;
  QColor color;
};
ConnectorStatus connectorStatus(const ConnectorFlags& flags);
// "内容 2 · SOP 1", or "暂无证据".
QString evidenceMixLabel(const ConnectorPageData& data);
QString evidenceChainDescription(const ConnectorPageData& data, const ConnectorFlags& flags);
QString gapActionLabel(const ConnectorFlags& flags);
// Where the gap action goes: /content-assets for an export still to do,
// else this page (going there keeps it as it is).
QString gapActionRoute(const QString& label);
int exportCountOf(const ConnectorPageData& data, const QString& type);

}  // namespace orbilune::app::screens
