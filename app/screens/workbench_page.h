#pragma once
// The pieces every workbench page puts together the same way: its frame
// as the page's whole content, an editor that reloads the page when it
// ends with Accepted, and the export snack that stays with "打开文件".

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/widgets/entity_page_scaffold.h"

namespace orbilune::app::screens {

class ConnectorExportService;

widgets::EntityPageScaffold* installWorkbenchFrame(QWidget* page, widgets::EntityPageScaffold::Params params);
// Opens the dialog modal (deleted when closed); reload runs after Accepted.
void openReloadingOnAccept(QDialog* dialog, QObject* context, std::function<void()> reload);
void showExportedSnack(const QWidget* on, const QString& text, const ConnectorExportService& exports,
                       const QString& filePath);

}  // namespace orbilune::app::screens
