#pragma once
// The delivery report's export: the five items of hand-over metadata, the
// dialog that asks for them, and the writer that puts the report's Markdown
// file and its record into the export folder.

#include <QDateTime>
#include <QString>

#include <optional>

#include "app/core/pending.h"
#include "app/screens/delivery_report_snapshot.h"
#include "app/services/report_export_files.h"
#include "app/widgets/form_dialog.h"

namespace orbilune::app::platform {
class Clock;
}
namespace orbilune::app::services {
class LocalConfigService;
}
namespace orbilune::app::widgets {
class DialogTextField;
}

namespace orbilune::app::screens {

struct DeliveryReportExportDraft {
  QString clientName;
  QString deliveryPeriod;
  QString ownerName;
  QString deliveryScope;
  QString acceptanceNotes;

  // What the dialog holds when it is given no draft.
  static DeliveryReportExportDraft defaults();
  static DeliveryReportExportDraft of(const services::ExportIndexRecord& record);
  DeliveryReportExportDraft trimmed() const;
  bool operator==(const DeliveryReportExportDraft&) const = default;
};

// The newest report export the page knows.
struct DeliveryReportExport {
  QString filePath;
  QDateTime exportedAt;  // local
  DeliveryReportExportDraft draft;

  static DeliveryReportExport of(const services::ExportIndexRecord& record);
  bool operator==(const DeliveryReportExport&) const = default;
};

// The first missing required value's message, none when the draft may go.
std::optional<QString> validateExportDraft(const DeliveryReportExportDraft& draft);
// The report's text with its metadata block, no line feed at the end.
QString reportFileText(const DeliveryReportSnapshot& snapshot, const DeliveryReportExportDraft& draft);
// The page's report list after an export: the record first, an older
// record of the same file dropped, at most five.
services::IndexRecords withNewReport(services::IndexRecords reports, const services::ExportIndexRecord& record);

class DeliveryReportExporter {
 public:
  DeliveryReportExporter(services::LocalConfigService& config, const platform::Clock& clock);

  // Resolves the export folder, then writes the file and its record off the
  // UI thread; the record as stored, or the failure's text.
  core::Pending<services::ExportIndexRecord, QString> write(const DeliveryReportSnapshot& snapshot,
                                                            const DeliveryReportExportDraft& draft);

 private:
  services::LocalConfigService& config_;
  const platform::Clock& clock_;
};

// "导出交付报告": the five fields, closed with a trimmed draft (draft()) by
// "导出并记录" once the four required ones are filled.
class DeliveryReportExportDialog : public widgets::FormDialog {
  Q_OBJECT
 public:
  explicit DeliveryReportExportDialog(const std::optional<DeliveryReportExportDraft>& draft, QWidget* parent = nullptr);

  // The trimmed values; meaningful once the dialog was accepted.
  DeliveryReportExportDraft draft() const { return result_; }
  widgets::DialogTextField* field(int index) const { return fields_[index]; }

 private:
  DeliveryReportExportDraft current() const;

  widgets::DialogTextField* fields_[5] = {};
  DeliveryReportExportDraft result_;
};

}  // namespace orbilune::app::screens
