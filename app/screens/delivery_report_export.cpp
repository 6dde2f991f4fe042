/*
 * Turns a snapshot and five items of metadata into a Markdown file with an index record. The
 * dialog collects a draft and accepts it only when validateExportDraft() finds nothing missing;
 * the exporter then renders the text at once, waits for the export folder and hands text and
 * record to the asynchronous writer. The draft also travels back: a stored record yields the draft
 * it was written with, so its metadata can be used again.
 */
#include "app/screens/delivery_report_export.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/platform/clock.h"
#include "app/screens/shell_workspace_status.h"
#include "app/services/local_config_service.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/labels.h"

namespace orbilune::app::screens {

DeliveryReportExportDraft DeliveryReportExportDraft::defaults() {
  // Client name and period start empty although both are required, so the defaults alone do not
  // pass validateExportDraft(); the user has to fill in these two.
  return {.clientName = {},
          .deliveryPeriod = {},
          .ownerName = QStringLiteral("OrbiLune Founder"),
          .deliveryScope = QStringLiteral("品牌定位、内容资产、线索跟进、SOP 执行与本地交付证据"),
          .acceptanceNotes = QStringLiteral("请围绕本周期内容产出、线索推进、SOP 执行记录和本地导出证据进行复核。")};
}

DeliveryReportExportDraft DeliveryReportExportDraft::of(const services::ExportIndexRecord& r) {
  // The values are given by position, so they must follow the order of the struct's fields.
  return {r.clientName, r.deliveryPeriod, r.ownerName, r.deliveryScope, r.acceptanceNotes};
}

DeliveryReportExportDraft DeliveryReportExportDraft::trimmed() const {
  return {clientName.trimmed(), deliveryPeriod.trimmed(), ownerName.trimmed(), deliveryScope.trimmed(),
          acceptanceNotes.trimmed()};
}

DeliveryReportExport DeliveryReportExport::of(const services::ExportIndexRecord& r) {
  // A record without a time gives an invalid QDateTime rather than no export.
  return {r.filePath, r.exportedAt.value_or(QDateTime()), DeliveryReportExportDraft::of(r)};
}

std::optional<QString> validateExportDraft(const DeliveryReportExportDraft& draft) {
  // Checks a trimmed copy, so a field of blanks counts as missing whatever the caller passes. The
  // checks run in the dialog's field order and the first gap wins; the acceptance notes may stay
  // empty.
  const DeliveryReportExportDraft d = draft.trimmed();
  if (d.clientName.isEmpty()) return QStringLiteral("请先填写客户名称");
  if (d.deliveryPeriod.isEmpty()) return QStringLiteral("请先填写交付周期");
  if (d.ownerName.isEmpty()) return QStringLiteral("请先填写交付负责人");
  if (d.deliveryScope.isEmpty()) return QStringLiteral("请先填写交付范围");
  return std::nullopt;
}

QString reportFileText(const DeliveryReportSnapshot& snapshot, const DeliveryReportExportDraft& draft) {
  // The empty string becomes the blank line between the report and the metadata heading. Values go
  // in as given, without trimming here; empty notes are written as 无.
  const QStringList lines{
      snapshot.exportText(),
      QString(),
      QStringLiteral("## 交付元数据"),
      QStringLiteral("- 客户名称：") + draft.clientName,
      QStringLiteral("- 交付周期：") + draft.deliveryPeriod,
      QStringLiteral("- 交付负责人：") + draft.ownerName,
      QStringLiteral("- 交付范围：") + draft.deliveryScope,
      QStringLiteral("- 复核说明：") + (draft.acceptanceNotes.isEmpty() ? QStringLiteral("无") : draft.acceptanceNotes),
  };
  return lines.join(QLatin1Char('\n'));
}

services::IndexRecords withNewReport(services::IndexRecords reports, const services::ExportIndexRecord& record) {
  // The new record takes the first of the five places. With A to E listed, a new F gives F, A, B,
  // C, D, while exporting C again gives C, A, B, D, E.
  services::IndexRecords out{record};
  for (services::ExportIndexRecord& r : reports) {
    if (out.size() >= 5) break;
    if (r.filePath != record.filePath) out.push_back(std::move(r));
  }
  return out;
}

DeliveryReportExporter::DeliveryReportExporter(services::LocalConfigService& config, const platform::Clock& clock)
    : config_(config), clock_(clock) {}

core::Pending<services::ExportIndexRecord, QString> DeliveryReportExporter::write(
    const DeliveryReportSnapshot& snapshot, const DeliveryReportExportDraft& draft) {
  core::Completer<services::ExportIndexRecord, QString> done;
  // Rendered before anything asynchronous starts, so the snapshot reference need not outlive this
  // call.
  const QString text = reportFileText(snapshot, draft);
  // The callback captures the clock's address instead of this, so it does not depend on the
  // exporter still existing; the clock itself must live until the folder is known.
  const platform::Clock* clock = &clock_;
  config_.exportFolder().then([done, text, draft, clock](const core::Pending<QString, services::Never>::Outcome& folder) mutable {
    // One reading serves both the record and the file name, so the two cannot disagree. The
    // record's own name and path are left empty here; callers take them from the record the writer
    // returns.
    const QDateTime now = clock->now().toLocalTime();
    services::ExportIndexRecord record{.assetId = QStringLiteral("delivery-report"),
                                       .assetTitle = QStringLiteral("交付报告"),
                                       .fileName = {},
                                       .filePath = {},
                                       .exportedAt = now,
                                       .exportType = QStringLiteral("delivery_report"),
                                       .clientName = draft.clientName,
                                       .deliveryPeriod = draft.deliveryPeriod,
                                       .ownerName = draft.ownerName,
                                       .deliveryScope = draft.deliveryScope,
                                       .acceptanceNotes = draft.acceptanceNotes};
    services::ReportExportWrite write{
        .directory = shellConnectorExportDirectoryUnder(*folder),
        .fileName = services::reportFileName(now, draft.clientName, draft.deliveryPeriod),
        .text = text,
        .record = std::move(record),
    };
    services::writeReportExportAsync(std::move(write)).then([done](const auto& written) mutable {
      done.complete(written);
    });
  });
  return done.pending();
}

DeliveryReportExportDialog::DeliveryReportExportDialog(const std::optional<DeliveryReportExportDraft>& draft,
                                                       QWidget* parent)
    : widgets::FormDialog(QStringLiteral("导出交付报告"), QStringLiteral("导出并记录"), parent) {
  setObjectName(QStringLiteral("deliveryReportExportDialog"));
  auto* lead = widgets::plainLabel(QStringLiteral("补充客户交付元数据后再导出，方便后续版本管理与客户交接。"),
                                   core::appFont(14), core::AppColors::secondaryText, widgets::Wrap::Yes);
  content()->addWidget(lead);
  // The index ties the arrays together: labels, line counts, values and the order in current()
  // must all change in step.
  const QString labels[5] = {QStringLiteral("客户名称"), QStringLiteral("交付周期"), QStringLiteral("交付负责人"),
                             QStringLiteral("交付范围"), QStringLiteral("复核说明")};
  const int lines[5] = {1, 1, 1, 3, 4};
  for (int i = 0; i < 5; ++i) {
    fields_[i] = new widgets::DialogTextField(labels[i], {.maxLines = lines[i]});
    content()->addWidget(fields_[i]);
  }
  const DeliveryReportExportDraft d = draft.value_or(DeliveryReportExportDraft::defaults());
  const QString values[5] = {d.clientName, d.deliveryPeriod, d.ownerName, d.deliveryScope, d.acceptanceNotes};
  for (int i = 0; i < 5; ++i) fields_[i]->setText(values[i]);
  setOnSubmit([this] {
    const DeliveryReportExportDraft typed = current().trimmed();
    if (const auto missing = validateExportDraft(typed)) return fail(*missing);
    // The result has to be stored before succeed(), because whoever handles the acceptance reads
    // it through draft(). A failed check returns early and leaves the result untouched.
    result_ = typed;
    succeed();
  });
  resize(kMaxWidth, 640);
}

DeliveryReportExportDraft DeliveryReportExportDialog::current() const {
  // Returns the raw field texts by position; the submit handler does the trimming.
  return {fields_[0]->text(), fields_[1]->text(), fields_[2]->text(), fields_[3]->text(), fields_[4]->text()};
}

}  // namespace orbilune::app::screens
