#pragma once
// The acceptance and health checks of the local delivery evidence: nine
// checks over the export folder, both index files and the newest exported
// file, and where the index files are and when the last export was. The
// evaluation is pure; readConnectorEvidence gathers what it needs.

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "app/files/export_fs.h"
#include "app/services/delivery_logic.h"

namespace orbilune::app::services {

struct ConnectorAcceptanceSummary {
  bool exportDirectoryExists = false;
  bool indexFileReadable = false;
  bool latestFileExists = false;
  bool latestFileHasRequiredFields = false;
  int latestFileLineCount = 0;
  int latestFileCharacterCount = 0;
  QString latestExportType = QStringLiteral("content_asset");
  bool hasContentExport = false;
  bool hasLeadExport = false;
  bool hasPlaybookRunExport = false;
  bool hasDeliveryReport = false;

  // Both counts reach the minimums of the newest file's type (inclusive).
  bool latestFileHasMinimumBody() const;
  // Of the nine checks, how many hold.
  int readyCount() const;
  bool ready() const { return readyCount() == 9; }
  QString latestExportTypeLabel() const;
  QString requiredFieldsLabel() const;
  QString minimumBodyLabel() const;
  bool operator==(const ConnectorAcceptanceSummary&) const = default;
};

struct ConnectorHealthSummary {
  QString indexFilePath;
  bool indexFileExists = false;
  QString reportIndexFilePath;
  bool reportIndexFileExists = false;
  std::optional<QDateTime> lastExportAt;
  bool operator==(const ConnectorHealthSummary&) const = default;
};

// What the checks look at, as found on disk.
struct ConnectorEvidence {
  QString directory;
  bool directoryExists = false;
  bool indexExists = false;
  bool reportIndexExists = false;
  QString indexText;  // exports_index.json as text
  std::vector<ConnectorExportRecord> exports;  // newest first
  std::vector<ConnectorExportRecord> reports;  // newest first
  // The newest export's file: a regular file (at most the first 8 MiB
  // read), else it counts as missing.
  bool latestFileExists = false;
  QString latestText;
};

// Every marker of the type's row is in the text (an empty text has none).
bool hasRequiredMarkers(const QString& type, const QString& text);
// Lines that are not blank once trimmed ("\r" alone is blank).
int nonBlankLineCount(const QString& text);

ConnectorAcceptanceSummary evaluateAcceptance(const ConnectorEvidence& evidence);
ConnectorHealthSummary evaluateHealth(const ConnectorEvidence& evidence);

// Reads the evidence in dir. A damaged index file is the error; missing
// files are none.
files::ExportFsResult<ConnectorEvidence> readConnectorEvidence(const files::ExportFs& fs, const QString& dir,
                                                               const QDateTime& now);

}  // namespace orbilune::app::services
