/*
 * Builds the frame of a page, opens its dialogs and shows its export message, as three free
 * functions that share no state and work only on the widgets and callbacks passed in.
 */
#include "app/screens/workbench_page.h"

#include <QVBoxLayout>

#include "app/screens/connector_export_service.h"
#include "app/widgets/snack_bar.h"

namespace orbilune::app::screens {

widgets::EntityPageScaffold* installWorkbenchFrame(QWidget* page, widgets::EntityPageScaffold::Params params) {
  auto* frame = new widgets::EntityPageScaffold(std::move(params));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(frame);
  return frame;
}

void openReloadingOnAccept(QDialog* dialog, QObject* context, std::function<void()> reload) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // With context as the receiver, Qt drops the connection when context is destroyed, so reload
  // cannot run on a page that is gone.
  QObject::connect(dialog, &QDialog::finished, context, [reload = std::move(reload)](int result) {
    if (result == QDialog::Accepted) reload();
  });
  dialog->open();
}

void showExportedSnack(const QWidget* on, const QString& text, const ConnectorExportService& exports,
                       const QString& filePath) {
  widgets::SnackBarHost* host = widgets::SnackBarHost::of(on);
  // Without a host the message is silently dropped.
  if (!host) return;
  host->show({.text = text,
              .kind = widgets::SnackKind::success,
              .actionLabel = QStringLiteral("打开文件"),
              .onAction = [exports, filePath] { exports.openFile(filePath); },
              .duration = std::nullopt});
}

}  // namespace orbilune::app::screens
